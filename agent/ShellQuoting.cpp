/*
 * Copies the text between single quotes in one pass; empty text gives '', still one word.
 */
#include "agent/ShellQuoting.h"

namespace morvex {

std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\"'\"'";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

} // namespace morvex
