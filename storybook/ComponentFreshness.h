#pragma once

#include "document/CanvasRecords.h"
#include "platform/Uuid.h"
#include "storybook/StoryCatalog.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvex {

// The fingerprints last accepted for a document and project: what the canvas
// counts as up to date.
struct FreshnessBaselines {
    std::optional<std::string> catalogFingerprint;
    // By component title.
    std::map<std::string, std::string> componentFingerprints;
    // By design-page item id, in its upper-case text form.
    std::map<std::string, std::string> designPageFingerprints;

    static const FreshnessBaselines& empty() {
        static const FreshnessBaselines value;
        return value;
    }
    friend bool operator==(const FreshnessBaselines&, const FreshnessBaselines&) = default;
};

// What changed since the baselines were taken.
struct FreshnessEvaluation {
    // Titles of on-canvas components whose sources changed.
    std::set<std::string> staleComponentIDs;
    // Story ids on the canvas that the catalog no longer lists.
    std::set<std::string> orphanedStoryIDs;
    std::set<Uuid> staleDesignPageIDs;
    bool catalogIsStale = false;

    friend bool operator==(const FreshnessEvaluation&, const FreshnessEvaluation&) = default;
};

// One design-page item of the canvas.
struct LiveDesignPageEntry {
    Uuid id;
    LiveDesignPageContent page;
};

// What the canvas shows and where its sources live, as every comparison reads it.
struct FreshnessInputs {
    const StoryCatalog& catalog;
    // The fingerprint of the index the catalog came from, when the caller holds one.
    std::optional<std::string> catalogIndexFingerprint;
    // Source paths of stories are relative to it; without it no component or
    // design page is fingerprinted at all.
    std::optional<std::filesystem::path> storybookRoot;
    std::set<std::string> onCanvasStoryIDs;
    std::vector<LiveDesignPageEntry> designPages;
};

// Fingerprints that tell whether what a canvas shows is older than the
// project: SHA-256 digests as 64 lower-case hexadecimal digits. Keeps no
// state; only the files it hashes make two calls differ.
namespace ComponentFreshnessTracker {

// SHA-256 over one line per story (id, title, name, import path, component
// path), in story-id order. Tags take no part: retagging a story does not
// make its artboards outdated.
std::string catalogFingerprint(const StoryCatalog& catalog);

// Over the existing source files of the component's stories, by path and
// content. A file that cannot be read drops out, so deleting a source file
// changes the fingerprint.
std::string componentFingerprint(const ComponentGroup& component, const std::filesystem::path& storybookRoot);

std::string designPageFingerprint(const LiveDesignPageContent& page);

// Adds a baseline for the catalog and for every on-canvas component and design
// page that has none; existing baselines are kept.
FreshnessBaselines seedingMissingBaselines(const FreshnessInputs& inputs,
                                           const FreshnessBaselines& baselines);

// `catalogAvailable`: an index was read, so the catalog can be trusted to say
// what is missing and whether it changed.
FreshnessEvaluation evaluate(const FreshnessInputs& inputs, const FreshnessBaselines& baselines,
                             bool catalogAvailable);

// Replaces the baselines of the given components (every catalog component when
// absent) and of the design pages whose ids are given (all of `designPages`
// when absent), and of the catalog when `includeCatalog`. Nothing is removed.
FreshnessBaselines acceptingCurrentAsBaseline(const FreshnessInputs& inputs,
                                              const std::optional<std::vector<ComponentGroup>>& components,
                                              const std::optional<std::set<Uuid>>& designPageIDs,
                                              const FreshnessBaselines& baselines, bool includeCatalog);

} // namespace ComponentFreshnessTracker

} // namespace morvex
