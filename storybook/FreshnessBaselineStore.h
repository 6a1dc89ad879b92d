#pragma once

#include "platform/Error.h"
#include "storybook/ComponentFreshness.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex::FreshnessBaselineStore {

// One file per document path and repository root, named by the SHA-256 of
// both; none when neither is known, so such a document keeps its baselines
// in memory only.
std::optional<std::filesystem::path> fileURL(const std::optional<std::string>& documentPath,
                                             const std::optional<std::string>& repositoryRoot);

// The baselines stored for the document and project; a missing, unreadable or
// damaged file gives empty baselines, since they are only a cache of what was
// last accepted.
FreshnessBaselines load(const std::optional<std::string>& documentPath,
                        const std::optional<std::string>& repositoryRoot);

// Failures are logged and otherwise ignored: the baselines stay in memory and
// are written again at the next change.
void save(const FreshnessBaselines& baselines, const std::optional<std::string>& documentPath,
          const std::optional<std::string>& repositoryRoot);

Result<std::string> encode(const FreshnessBaselines& baselines);
// Both maps are required; the catalog fingerprint may be missing.
Result<FreshnessBaselines> decode(std::string_view json);

} // namespace morvex::FreshnessBaselineStore
