/*
 * Builds the text that hands sharing or conflict repair to a coding agent. Each variant is three
 * fixed pieces: the document's name goes after the first, its companion folder in brackets after
 * the second. The overload taking a model only fetches the file path and passes it on, so both
 * give the same text for the same file.
 */
#include "share/GitSharing.h"

#include "document/CanvasModel.h"

#include <string_view>

namespace morvex::GitSharing {

namespace {

constexpr std::string_view kUntitledName = "the current Morvex canvas";

// The closing starts with the full stop that ends the middle's sentence, so the text reads
// correctly with or without a folder between them.
constexpr std::string_view kShareOpening = "Help share ";
constexpr std::string_view kShareMiddle =
    " through Git. Review its diff and related source, assets, and companion files";
constexpr std::string_view kShareClosing =
    ". Include companion files when present. Exclude local caches and machine settings. Preserve existing "
    "object IDs. Commit the intended changes on a branch, push it, and open a pull request using this "
    "repository\u2019s conventions. Do not merge the pull request. If integrating changes, compare both "
    "branches with their common ancestor and ask about competing design edits. Validate the canvas JSON "
    "and request visual review in Morvex.";

constexpr std::string_view kConflictOpening = "Resolve Git conflicts in ";
constexpr std::string_view kConflictMiddle =
    ". Compare the common ancestor and both branches. Match frames and comments by ID; preserve independent "
    "edits, ordering, and valid references. Do not regenerate IDs or choose one side wholesale. Ask about "
    "competing design changes. Include related source and companion files";
constexpr std::string_view kConflictClosing =
    ". Validate the JSON and summarize the result for visual review in Morvex. Do not commit until reviewed.";

} // namespace

// A leading dot starts no extension: ".morvex" keeps its whole name and gives ".morvex.designs".
std::filesystem::path companionFolder(const std::filesystem::path& file) {
    return file.parent_path() / (file.stem().string() + ".designs");
}

std::string prompt(const std::optional<std::filesystem::path>& file, bool resolvingConflicts) {
    // Name and companion folder come from the same path, so both always
    // speak of one file.
    std::string name(kUntitledName);
    // Stays empty for an unsaved canvas, which has no folder to name.
    std::string insertion;
    if (file) {
        // A relative path is resolved against the process's working directory, which the agent
        // reading the text may not share.
        auto absolute = file->is_absolute() ? *file : std::filesystem::absolute(*file);
        name = absolute.string();
        insertion = " (" + companionFolder(absolute).string() + ")";
    }
    std::string text;
    if (resolvingConflicts) {
        text.append(kConflictOpening).append(name).append(kConflictMiddle);
        text.append(insertion).append(kConflictClosing);
    } else {
        text.append(kShareOpening).append(name).append(kShareMiddle);
        text.append(insertion).append(kShareClosing);
    }
    return text;
}

std::string prompt(const CanvasModel& model, bool resolvingConflicts) {
    return prompt(model.fileURL(), resolvingConflicts);
}

} // namespace morvex::GitSharing
