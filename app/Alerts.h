#pragma once

#include "platform/Error.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace morvex {

// A modal question with its buttons in order, the first being the default.
struct Prompt {
    enum class Style { warning, information, error };

    std::string message{};
    std::string informative{};
    std::vector<std::string> buttons{};
    // What closing the window without a button counts as.
    int cancelIndex = 0;
    Style style = Style::warning;
    // Shown read-only in a monospaced, scrolling field under the texts, for
    // something the person may want to read before copying it; empty: none.
    std::string detail{};
    // An editable one-line field under the texts, holding this text at first;
    // none: no field.
    std::optional<std::string> entry{};
    // Entries listed by an editable field under the texts, which completes
    // what is typed; empty: no such field.
    std::vector<std::string> choices{};
};

// Shows the prompt over `parent` (none: over no window) and answers the index
// of the chosen button on a later turn of the main loop: dialogs do not block.
void showPrompt(Gtk::Window* parent, Prompt prompt, std::function<void(int)> done);
// The same, also answering the entry field's text as it was when the button was chosen.
void showEntryPrompt(Gtk::Window* parent, Prompt prompt, std::function<void(int, std::string)> done);
// The same for the field of `choices`: which entry was picked from its list
// (none once its text was typed or changed) and the text it held.
void showChoicePrompt(Gtk::Window* parent, Prompt prompt,
                      std::function<void(int, std::optional<std::size_t>, std::string)> done);

// The standard alert for a failure: its sentence and one "OK".
void showErrorAlert(Gtk::Window* parent, const Error& error, std::function<void()> done = {});

} // namespace morvex
