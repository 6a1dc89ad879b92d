// The story index a project's Storybook serves (or a file on disk holds),
// and the paths it names as the source resolver takes them in a small
// project: whatever they say, they lead only to plain files of the
// repository, through no hidden name, and hold no control character.
#include "fuzz/FuzzTarget.h"
#include "platform/OutsidePaths.h"
#include "storybook/StorySourceResolver.h"
#include "storybook/StorybookIndexFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A repository whose Storybook is one package, with a sibling package,
// hidden files, links in and out, a FIFO and a file outside it.
struct Project {
    fs::path folder;
    morvex::StorySourceRoots roots;

    Project() {
        std::string pattern = (fs::temp_directory_path() / "morvex-fuzz-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::temp_directory_path();
        auto repository = folder / "repo";
        roots = {repository / "packages" / "ui", repository};
        for (const auto& made :
             {roots.storybookRoot / "src", repository / "packages" / "cards", repository / ".git"})
            fs::create_directories(made);
        for (const auto& file : {roots.storybookRoot / "src" / "Button.stories.tsx",
                                 repository / "packages" / "cards" / "Card.tsx", repository / ".env",
                                 repository / ".git" / "config", folder / "outside.tsx"})
            std::ofstream(file) << "x";
        std::error_code ignored;
        fs::create_symlink(folder / "outside.tsx", roots.storybookRoot / "src" / "Out.tsx", ignored);
        fs::create_symlink(repository / ".env", roots.storybookRoot / "src" / "Env.tsx", ignored);
        mkfifo((roots.storybookRoot / "src" / "Pipe.tsx").c_str(), 0600);
    }
    ~Project() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

void checkResolution(const Project& project, std::string_view indexPath) {
    auto file = morvex::StorySourceResolver::sourceFile(project.roots, indexPath);
    if (!file) return;
    std::error_code error;
    auto resolved = fs::canonical(*file, error);
    auto repository = fs::canonical(project.roots.repositoryRoot, error);
    auto inside = resolved.lexically_relative(repository);
    if (morvex::holdsControlCharacter(indexPath) || error || !fs::is_regular_file(resolved) ||
        inside.empty() || *inside.begin() == ".." || morvex::passesThroughHiddenName(repository, resolved))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Project project;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto index = morvex::StorybookIndexFile::decode(text))
        for (const auto& entry : index->entries)
            for (const auto* path : {&entry.importPath, &entry.componentPath})
                if (*path) checkResolution(project, **path);
    // The whole input as one path, so the rule meets texts no JSON holds.
    if (size <= 4096) checkResolution(project, text);
    return 0;
}
