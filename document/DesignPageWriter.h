#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// Writes design pages as React files under a root folder (the document's
// local root, or the design export folder beside a document file saved in
// its repository), each page in ".morvex/design-pages/<slug>" beside the
// harness stories file that renders them. The design-pages library
// implements it; the document only hands pages over. Every slug must pass
// isSafeDesignPageSlug() before it reaches a path, and implementations refuse
// one that does not.
class DesignPageWriter {
  public:
    virtual ~DesignPageWriter() = default;

    // The folder of the page with this slug under `storybookRoot`, or none for
    // a slug that is not a safe folder name.
    virtual std::optional<std::filesystem::path> directory(const std::filesystem::path& storybookRoot,
                                                           std::string_view slug) const = 0;
    // Writes one page and rebuilds the harness stories file. `componentRoot`
    // is the project's Storybook root, where the page's imports may point;
    // none (a design export folder) makes no links into the project.
    virtual Result<void> materialize(const LiveDesignPageContent& page,
                                     const std::filesystem::path& storybookRoot,
                                     const std::optional<std::filesystem::path>& componentRoot) = 0;
    // Writes every page of a document, deletes the folders of pages the
    // previous manifest listed but `pages` no longer holds, and rewrites the
    // manifest and the harness stories file.
    virtual Result<void> materializeAll(const std::vector<LiveDesignPageContent>& pages,
                                        const std::filesystem::path& storybookRoot,
                                        const std::optional<std::filesystem::path>& componentRoot) = 0;
    // Deletes the page's folder and rebuilds the harness stories file.
    virtual Result<void> remove(std::string_view slug, const std::filesystem::path& storybookRoot) = 0;

    // The same writes, for the main thread: a writer with a worker of its
    // own runs them there, in the order asked, and answers on its main
    // queue. By default they run at once and `done` runs before returning.
    using WriteDone = std::function<void(Result<void>)>;
    virtual void materializeLater(const LiveDesignPageContent& page,
                                  const std::filesystem::path& storybookRoot,
                                  const std::optional<std::filesystem::path>& componentRoot, WriteDone done) {
        done(materialize(page, storybookRoot, componentRoot));
    }
    virtual void materializeAllLater(const std::vector<LiveDesignPageContent>& pages,
                                     const std::filesystem::path& storybookRoot,
                                     const std::optional<std::filesystem::path>& componentRoot,
                                     WriteDone done) {
        done(materializeAll(pages, storybookRoot, componentRoot));
    }
    virtual void removeLater(const std::string& slug, const std::filesystem::path& storybookRoot,
                             WriteDone done) {
        done(remove(slug, storybookRoot));
    }
};

} // namespace morvex
