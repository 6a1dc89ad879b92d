#pragma once

#include "document/CanvasRecords.h"
#include "storybook/StoryCatalog.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

class CanvasModel;

// Where a tab's story catalog comes from, and the cache that lets a tab show
// its project's stories before the server answers.

// The story base address most used by the story artboards among `items`;
// none when no story artboard names one.
std::optional<std::string> inferredStorybookURL(const std::vector<CanvasNode>& items);
// The same among the items of the model's selected page.
std::optional<std::string> inferredStorybookURL(const CanvasModel& model);

// The connection's address when it has one, else the inferred address.
std::optional<std::string> storybookAddress(const CanvasModel& model);

// "<repository root>|<address>|<document path>", with empty fields for what
// the document lacks.
std::string catalogSourceKey(const CanvasModel& model);
// The same with the model's Storybook address already known.
std::string catalogSourceKey(const CanvasModel& model, const std::optional<std::string>& address);

// The first two fields of a source key: what changes when the project or its
// address changes, but not when the document is saved under a new name.
std::string catalogProjectPart(std::string_view sourceKey);

// The cached story index of a connection; none without a connection.
std::optional<std::filesystem::path> catalogCacheURL(const std::optional<WorkspaceConnection>& connection);

// Identifies served index bytes: the catalog's fingerprint when they parse,
// else the SHA-256 of the bytes themselves.
std::string storyIndexFingerprint(std::string_view indexBytes);

struct CachedStoryIndex {
    StoryCatalog catalog;
    std::string fingerprint;
};

// The catalog kept in `file`; none when the file is missing, unreadable or
// not a story index. A cache is only ever a head start, so no failure here
// is reported.
std::optional<CachedStoryIndex> readCachedStoryIndex(const std::filesystem::path& file);

// Keeps served index bytes as they came, for the next tab of the project.
// Failures are only logged: without the file the stories come from the server.
void writeCachedStoryIndex(const std::filesystem::path& file, std::string_view indexBytes);
// The same on a thread of its own: a large index is megabytes the main loop
// would wait for. Two writes of one file may land in either order; each
// leaves a whole index, and a cache is only a head start.
void writeCachedStoryIndexInBackground(std::filesystem::path file, std::string indexBytes);

} // namespace morvex
