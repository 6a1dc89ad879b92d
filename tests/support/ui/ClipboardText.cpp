/*
 * Turns GDK's asynchronous clipboard read into a blocking call by running the main loop until the
 * read answers.
 */
#include "tests/support/ui/ClipboardText.h"

#include "tests/support/ui/MainLoopWait.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

namespace morvex::test {

std::optional<std::string> readClipboardText() {
    auto clipboard = Gdk::Display::get_default()->get_clipboard();
    std::optional<std::string> text;
    bool done = false;
    clipboard->read_text_async([&](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            text = clipboard->read_text_finish(result);
        } catch (const Glib::Error&) {
        }
        // Set after an error too, so a clipboard without text ends the wait at once instead of at
        // the deadline.
        done = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    return text;
}

} // namespace morvex::test
