#pragma once

#include "document/CanvasRecords.h"
#include "platform/Uuid.h"
#include "storybook/SourceFileDigests.h"
#include "storybook/StoryCatalog.h"
#include "storybook/StorySourceResolver.h"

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

// What a component's fingerprint reads: the index paths of its stories, each
// story's import path, then its component path.
struct ComponentSources {
    std::string title;
    std::vector<std::string> indexPaths;

    friend bool operator==(const ComponentSources&, const ComponentSources&) = default;
};

// What the canvas shows and where its sources live, as every comparison reads it.
struct FreshnessInputs {
    const StoryCatalog& catalog;
    // The fingerprint of the index the catalog came from, when the caller holds one.
    std::optional<std::string> catalogIndexFingerprint;
    // Where the stories' source paths resolve; without it no component or
    // design page is fingerprinted at all.
    std::optional<StorySourceRoots> sourceRoots;
    std::set<std::string> onCanvasStoryIDs;
    std::vector<LiveDesignPageEntry> designPages;
    // The current fingerprints of the components a call handles, by title,
    // taken beforehand (componentFingerprints(), away from the main loop), so
    // comparing reads no file. A component missing here is left as it is:
    // neither seeded, nor stale, nor accepted.
    std::map<std::string, std::string> componentFingerprints;
};

// Fingerprints that tell whether what a canvas shows is older than the
// project: SHA-256 digests as 64 lower-case hexadecimal digits. Keeps no
// state; only the files it hashes make two calls differ.
namespace ComponentFreshnessTracker {

// SHA-256 over one line per story (id, title, name, import path, component
// path), in story-id order. Tags take no part: retagging a story does not
// make its artboards outdated.
std::string catalogFingerprint(const StoryCatalog& catalog);

ComponentSources sourcesOf(const ComponentGroup& component);

// The catalog's components with a story on the canvas, in catalog order.
std::vector<const ComponentGroup*> onCanvasComponents(const StoryCatalog& catalog,
                                                      const std::set<std::string>& onCanvasStoryIDs);

// Over the component's source files, by path and content: only plain files
// of the repository that the index paths name (StorySourceResolver), each
// at most SourceFileDigests::kLargestSourceFile. Anything else drops out,
// so deleting a source file changes the fingerprint. Reads files: never on
// the main loop.
std::string componentFingerprint(const ComponentSources& component, const StorySourceRoots& roots,
                                 SourceFileDigests& digests);

// componentFingerprint() of each, by title.
std::map<std::string, std::string> componentFingerprints(const std::vector<ComponentSources>& components,
                                                         const StorySourceRoots& roots,
                                                         SourceFileDigests& digests);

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
