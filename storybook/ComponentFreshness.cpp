/*
 * Compares hashes of what the canvas shows now with hashes accepted earlier. Component hashes are
 * made first, since they read source files: sourcesOf() gathers the index paths,
 * componentFingerprints() hashes the files, and the result reaches the later calls through
 * FreshnessInputs. Seeding, evaluating and accepting then hash only catalog and page text already
 * in memory. Seeding and accepting return a changed copy of the baselines and evaluate() a report,
 * so storing the outcome is left to the caller.
 */
#include "storybook/ComponentFreshness.h"

#include "platform/Sha256.h"
#include "storybook/StorySourceResolver.h"
#include "storybook/TextOrder.h"

#include <algorithm>
#include <vector>

namespace morvex::ComponentFreshnessTracker {

namespace {

// Seeding, evaluating and accepting all take the catalog's current value from here, so they go by
// the same rule. The catalog is hashed only when the caller holds no index fingerprint.
std::string currentCatalogFingerprint(const FreshnessInputs& inputs) {
    return inputs.catalogIndexFingerprint ? *inputs.catalogIndexFingerprint
                                          : catalogFingerprint(inputs.catalog);
}

// Null means the component was not measured, and the callers then leave it alone. The pointer
// leads into `inputs`, so it must not outlive that map.
const std::string* currentFingerprint(const FreshnessInputs& inputs, const ComponentGroup& component) {
    auto found = inputs.componentFingerprints.find(component.title);
    return found == inputs.componentFingerprints.end() ? nullptr : &found->second;
}

} // namespace

// The pointers lead into `catalog`, which must outlive them. A component with several stories on
// the canvas is still added once.
std::vector<const ComponentGroup*> onCanvasComponents(const StoryCatalog& catalog,
                                                      const std::set<std::string>& onCanvasStoryIDs) {
    std::vector<const ComponentGroup*> components;
    for (const auto& section : catalog.sections)
        for (const auto& component : section.components)
            if (std::ranges::any_of(component.stories, [&](const StoryRef& story) {
                    return onCanvasStoryIDs.contains(story.id);
                }))
                components.push_back(&component);
    return components;
}

// Stories that share a file repeat its path here; componentFingerprint() removes the repeats once
// the paths are resolved.
ComponentSources sourcesOf(const ComponentGroup& component) {
    ComponentSources sources{component.title, {}};
    for (const auto& story : component.stories)
        for (const auto* path : {&story.importPath, &story.componentPath})
            if (*path) sources.indexPaths.push_back(**path);
    return sources;
}

std::string catalogFingerprint(const StoryCatalog& catalog) {
    std::vector<const StoryRef*> stories;
    stories.reserve(catalog.storiesByID.size());
    for (const auto& [id, story] : catalog.storiesByID)
        stories.push_back(&story);
    std::sort(stories.begin(), stories.end(),
              [](const StoryRef* a, const StoryRef* b) { return plainLess(a->id, b->id); });

    std::string text;
    for (const StoryRef* story : stories) {
        if (!text.empty()) text += '\n';
        // The tabs keep the fields apart, so title "ab" with name "c" differs from title "a" with
        // name "bc".
        for (const std::string* field : {&story->id, &story->title, &story->name}) {
            text += *field;
            text += '\t';
        }
        // An absent path leaves its field empty but keeps the tab, so the component path cannot be
        // taken for an import path.
        text += story->importPath.value_or("");
        text += '\t';
        text += story->componentPath.value_or("");
    }
    return sha256Hex(text);
}

std::string componentFingerprint(const ComponentSources& component, const StorySourceRoots& roots,
                                 SourceFileDigests& digests) {
    std::vector<std::string> paths;
    for (const auto& indexPath : component.indexPaths)
        if (auto file = StorySourceResolver::fileURL(roots, indexPath)) paths.push_back(file->string());
    // unique() drops only equal neighbours, so the sort must come first. Two index paths that lead
    // to one file then count once, and the order of the stories has no effect.
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) { return plainLess(a, b); });
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    std::string lines;
    bool first = true;
    for (const auto& path : paths) {
        auto digest = digests.digest(path);
        // A file without a digest adds no line. As that may happen to the first path, the flag
        // `first`, not the position, decides about the line feed.
        if (!digest) continue;
        if (!first) lines += '\n';
        first = false;
        lines += path + "=" + *digest;
    }
    return sha256Hex(lines);
}

std::map<std::string, std::string> componentFingerprints(const std::vector<ComponentSources>& components,
                                                         const StorySourceRoots& roots,
                                                         SourceFileDigests& digests) {
    std::map<std::string, std::string> fingerprints;
    // emplace() keeps the first entry if two components share a title.
    for (const auto& component : components)
        fingerprints.emplace(component.title, componentFingerprint(component, roots, digests));
    return fingerprints;
}

std::string designPageFingerprint(const LiveDesignPageContent& page) {
    return sha256Hex(page.slug + "\n" + page.source);
}

FreshnessBaselines seedingMissingBaselines(const FreshnessInputs& inputs,
                                           const FreshnessBaselines& baselines) {
    FreshnessBaselines result = baselines;
    // The catalog gets its baseline even without source roots; components and design pages need
    // them.
    if (!result.catalogFingerprint) result.catalogFingerprint = currentCatalogFingerprint(inputs);
    if (!inputs.sourceRoots) return result;
    // try_emplace() leaves an existing baseline alone, so a change not yet accepted still shows as
    // stale after seeding.
    for (const auto* component : onCanvasComponents(inputs.catalog, inputs.onCanvasStoryIDs))
        if (const auto* current = currentFingerprint(inputs, *component))
            result.componentFingerprints.try_emplace(component->title, *current);
    for (const auto& entry : inputs.designPages)
        result.designPageFingerprints.try_emplace(entry.id.toString(), designPageFingerprint(entry.page));
    return result;
}

FreshnessEvaluation evaluate(const FreshnessInputs& inputs, const FreshnessBaselines& baselines,
                             bool catalogAvailable) {
    FreshnessEvaluation result;
    // Without a baseline there is nothing to compare, hence not stale. The order of the tests
    // matters: the baseline is dereferenced only once it is known to exist.
    result.catalogIsStale = catalogAvailable && baselines.catalogFingerprint &&
                            *baselines.catalogFingerprint != currentCatalogFingerprint(inputs);
    if (inputs.sourceRoots) {
        for (const auto* component : onCanvasComponents(inputs.catalog, inputs.onCanvasStoryIDs)) {
            auto baseline = baselines.componentFingerprints.find(component->title);
            const auto* current = currentFingerprint(inputs, *component);
            // Stale takes two values that differ; if either is missing, the component is not
            // reported.
            if (baseline != baselines.componentFingerprints.end() && current && baseline->second != *current)
                result.staleComponentIDs.insert(component->title);
        }
        for (const auto& entry : inputs.designPages) {
            auto baseline = baselines.designPageFingerprints.find(entry.id.toString());
            if (baseline != baselines.designPageFingerprints.end() &&
                baseline->second != designPageFingerprint(entry.page))
                result.staleDesignPageIDs.insert(entry.id);
        }
    }
    // This needs no source roots. If no index was read, stories missing from the catalog say
    // nothing, so none is reported.
    if (catalogAvailable)
        for (const auto& id : inputs.onCanvasStoryIDs)
            if (!inputs.catalog.storiesByID.contains(id)) result.orphanedStoryIDs.insert(id);
    return result;
}

FreshnessBaselines acceptingCurrentAsBaseline(const FreshnessInputs& inputs,
                                              const std::optional<std::vector<ComponentGroup>>& components,
                                              const std::optional<std::set<Uuid>>& designPageIDs,
                                              const FreshnessBaselines& baselines, bool includeCatalog) {
    FreshnessBaselines result = baselines;
    if (includeCatalog) result.catalogFingerprint = currentCatalogFingerprint(inputs);
    if (!inputs.sourceRoots) return result;
    auto accept = [&](const ComponentGroup& component) {
        if (const auto* current = currentFingerprint(inputs, component))
            result.componentFingerprints[component.title] = *current;
    };
    // Absent and empty differ: no list accepts every measured catalog component, on the canvas or
    // not, while an empty list accepts none.
    if (components) {
        std::ranges::for_each(*components, accept);
    } else {
        for (const auto& section : inputs.catalog.sections)
            std::ranges::for_each(section.components, accept);
    }
    // The same holds for the page ids: an empty set accepts no page.
    for (const auto& entry : inputs.designPages)
        if (!designPageIDs || designPageIDs->contains(entry.id))
            result.designPageFingerprints[entry.id.toString()] = designPageFingerprint(entry.page);
    return result;
}

} // namespace morvex::ComponentFreshnessTracker
