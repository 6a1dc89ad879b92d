#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Paths that outside input names: tool arguments, links handed over by the
// desktop, documents and story indexes. The rules live here alone, so every
// road that takes such a path refuses the same things in the same words.

// Whether the text holds a NUL, another C0 control, DEL or (as UTF-8) a C1
// control. The system reads a path only up to a NUL, so "a.morvex\0x" would
// act on "a.morvex"; the others never belong to a name a person chose and
// serve only to garble a log line or an answer.
bool holdsControlCharacter(std::string_view text);

// The text with each control character written as "\xNN" (a C1 control as
// its two bytes), so it can be repeated to a person.
std::string printablePath(std::string_view text);

// Refuses a path holding a control character: "<what> “a\x00b” holds a
// control character; paths with control characters are refused." `what`
// names the path for the reader, such as "The rootPath".
Result<void> checkPathText(std::string_view text, std::string_view what);

// `relative` resolved inside `base`, symbolic links followed for both: none
// when the result would be `base` itself or lie outside it, and when the
// text holds a control character. Whether the file exists is not checked.
std::optional<std::filesystem::path> containedPath(const std::filesystem::path& base,
                                                   std::string_view relative);

// Whether a path below `base` passes through a hidden file or folder (a name
// starting with "."), such as ".git" or ".env".
bool passesThroughHiddenName(const std::filesystem::path& base, const std::filesystem::path& contained);

// Refuses, before any project is looked at, text that confinedProjectFile()
// would refuse whatever the project holds: a control character, a hidden
// name, or ".." climbing above the folder the text starts from. Answers in
// the same words with codes "path.control", "path.hidden" and
// "path.outside", `what` (such as "The stylesheetPath") leading each.
Result<void> checkProjectPathText(std::string_view relative, std::string_view what);

// A project file that outside text names, `relative` taken from the folder
// `from` inside `boundary` (a Storybook folder inside its repository, or the
// repository itself). Answered, with its links resolved, only when the text
// holds no control character and no hidden name, and the file lies inside
// `boundary` (a link may lead elsewhere inside it, never out) below no
// hidden name, and is an existing regular file: never a folder, a FIFO or a
// device. Leading "/" and one leading "./" are ignored: the text is always
// relative. Each refusal says why, with codes "path.control",
// "path.outside", "path.hidden", "path.missing" and "path.notRegular".
Result<std::filesystem::path> confinedProjectFile(const std::filesystem::path& boundary,
                                                  const std::filesystem::path& from,
                                                  std::string_view relative);

} // namespace morvex
