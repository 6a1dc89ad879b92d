/*
 * Writes design page files only when their bytes differ, and refuses paths that could lead out of
 * a given base folder. The path check first judges the names alone, then walks the existing
 * folders from the base down, and creates nothing itself.
 */
#include "designpages/DesignPageFileWrites.h"

#include "designpages/DesignPageMaterializer.h"
#include "platform/AtomicFile.h"

namespace morvex {

namespace fs = std::filesystem;

Result<void> writeFileIfChanged(const fs::path& path, std::string_view bytes) {
    // One byte more than the new text is enough to tell the two apart.
    if (auto current = readFile(path, bytes.size() + 1); current && *current == bytes) return {};
    return writeFileAtomically(path, bytes);
}

Error invalidDesignSourcePath(std::string_view offending) {
    return Error{"Invalid design source path: " + std::string(offending),
                 std::string(kInvalidDesignSourcePath)};
}

Result<void> requirePlainPathBelow(const fs::path& base, const fs::path& target) {
    // Normalizing first resolves ".." by name: with base /p, the target /p/a/../../q becomes
    // "../q" and is refused. The relative path is empty when none can be formed, as between an
    // absolute and a relative path.
    fs::path normalBase = base.lexically_normal();
    fs::path relative = target.lexically_normal().lexically_relative(normalBase);
    if (relative.empty() || *relative.begin() == "..")
        return fail("“" + target.string() + "” lies outside the design pages folder.",
                    std::string(kInvalidDesignSourcePath));
    // Whole names are compared at any depth, the last one included, so "my_node_modules" passes.
    for (const auto& name : relative)
        if (name == "node_modules")
            return fail("Design pages are never written into a node_modules folder: “" + target.string() +
                            "”.",
                        std::string(kInvalidDesignSourcePath));
    // The root itself counts: a design export folder lies in a repository,
    // where anyone who can commit can make it a link.
    fs::path walked = normalBase;
    if (std::error_code error; fs::is_symlink(fs::symlink_status(walked, error)))
        return fail("“" + walked.string() +
                        "” is a link, which could lead outside the design pages folder; nothing was written.",
                    std::string(kInvalidDesignSourcePath));
    for (const auto& name : relative) {
        // A target equal to the base gives ".", which adds no step.
        if (name == "." || name.empty()) continue;
        walked /= name;
        std::error_code error;
        // Looks at the entry itself without following it, so a link whose target is gone is found
        // as well.
        auto status = fs::symlink_status(walked, error);
        // Nothing can exist below a missing name, so the walk ends there and the path is accepted.
        if (error || !fs::exists(status)) break;
        if (fs::is_symlink(status))
            return fail(
                "“" + walked.string() +
                    "” is a link, which could lead outside the design pages folder; nothing was written.",
                std::string(kInvalidDesignSourcePath));
    }
    return {};
}

} // namespace morvex
