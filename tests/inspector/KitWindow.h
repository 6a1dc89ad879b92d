#pragma once

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <memory>
#include <string>

namespace morvex::test {

// A presented window holding one kit widget, for tests that lay out, focus
// and click it for real.
class KitWindowTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Puts `widget` in the window at `width` × `height` and waits until it is
    // mapped and laid out.
    void show(Gtk::Widget& widget, int width = 320, int height = 240);
    // Runs the main loop until the window has painted once more.
    void settle();

    // Activates `button` as a key press would and waits for its click; false
    // when no click came, as for an insensitive button.
    [[nodiscard]] static bool press(Gtk::Button& button);
    // The first label with `text` among `root` and its descendants.
    static Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text);
    // The size a person sees: content, padding and border.
    static int outerWidth(Gtk::Widget& widget);
    static int outerHeight(Gtk::Widget& widget);

    std::unique_ptr<Gtk::Window> m_window;
};

} // namespace morvex::test
