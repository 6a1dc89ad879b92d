#pragma once

#include "document/DesignPageWriter.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace morvex {

// Where design pages lie under a root: the pages folder, its manifest and
// the harness stories file that lists every page folder found there.
inline constexpr std::string_view kDesignPagesFolderPath = ".morvex/design-pages";
inline constexpr std::string_view kDesignPagesManifestName = "manifest.json";
inline constexpr std::string_view kDesignPagesHarnessName = "MorvexDesignPages.stories.tsx";
inline constexpr std::string_view kDesignPageModuleName = "Page.tsx";

// Error code of every refusal that keeps a write inside its root: a slug that
// is not a plain folder name, a file outside the page's fork folder, a path
// that leaves the root through a link or runs through node_modules.
inline constexpr std::string_view kInvalidDesignSourcePath = "invalidDesignSourcePath";

// Writes design pages as files that Storybook serves: per page the folder
// ".morvex/design-pages/<slug>" under the root with "Page.tsx" and the page's
// fork files, the manifest of the last full run and the harness story. Files
// are only rewritten when their bytes change, and atomically. Everything a
// page would write is checked before its first byte: nothing lands outside
// the design-pages folder once links are resolved. Holds no state; the files
// are the state. The plain operations run on the caller's thread; made with
// a main queue, the "Later" ones run on a worker of their own, one at a time
// in the order asked, and answer on that queue, so the main loop never waits
// on a disk.
class DesignPageMaterializer final : public DesignPageWriter {
  public:
    // No queue: the "Later" operations run at once, on the caller's thread.
    explicit DesignPageMaterializer(MainQueue* queue = nullptr);
    ~DesignPageMaterializer() override;

    std::optional<std::filesystem::path> directory(const std::filesystem::path& storybookRoot,
                                                   std::string_view slug) const override;
    Result<void> materialize(const LiveDesignPageContent& page, const std::filesystem::path& storybookRoot,
                             const std::optional<std::filesystem::path>& componentRoot) override;
    Result<void> materializeAll(const std::vector<LiveDesignPageContent>& pages,
                                const std::filesystem::path& storybookRoot,
                                const std::optional<std::filesystem::path>& componentRoot) override;
    // Deleting never fails the call: a missing folder is fine. Only a slug
    // that is not a plain folder name, or a pages folder that resolves outside
    // the root, is refused, and then nothing is deleted.
    Result<void> remove(std::string_view slug, const std::filesystem::path& storybookRoot) override;

    void materializeLater(const LiveDesignPageContent& page, const std::filesystem::path& storybookRoot,
                          const std::optional<std::filesystem::path>& componentRoot, WriteDone done) override;
    void materializeAllLater(const std::vector<LiveDesignPageContent>& pages,
                             const std::filesystem::path& storybookRoot,
                             const std::optional<std::filesystem::path>& componentRoot,
                             WriteDone done) override;
    void removeLater(const std::string& slug, const std::filesystem::path& storybookRoot,
                     WriteDone done) override;

    // The harness stories file and the pages folder of a root.
    static std::filesystem::path pagesFolder(const std::filesystem::path& storybookRoot);
    static std::filesystem::path harnessFile(const std::filesystem::path& storybookRoot);

  private:
    struct Writes;
    void later(std::function<Result<void>()> write, WriteDone done);

    MainQueue* m_queue;
    // Shared with the worker, which finishes what was asked after the writer is gone.
    std::shared_ptr<Writes> m_writes;
};

} // namespace morvex
