/*
 * Gives each test a fresh undecorated GTK window and runs the real main loop until a widget put in
 * it is laid out, painted or clicked. SetUp builds the window that show and settle use, so neither
 * can run before it. Label search, button presses and size queries take the widget they are given
 * and do not touch the window.
 */
#include "tests/inspector/KitWindow.h"

#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

namespace morvex::test {

void KitWindowTest::SetUp() {
    ASSERT_TRUE(initGtk()) << "no display: UI tests run under xvfb-run";
    m_window = std::make_unique<Gtk::Window>();
    m_window->set_decorated(false);
}

void KitWindowTest::TearDown() {
    // GoogleTest calls TearDown even after SetUp's assertion fails, and then there is no window to
    // close.
    if (!m_window) return;
    m_window->unset_child();
    m_window->destroy();
    m_window.reset();
}

void KitWindowTest::show(Gtk::Widget& widget, int width, int height) {
    m_window->set_default_size(width, height);
    m_window->set_child(widget);
    m_window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }));
    settle();
}

Gtk::Label* KitWindowTest::findLabel(Gtk::Widget& root, const std::string& text) {
    // The text must match exactly. The walk is depth first, so a parent is tested before its
    // children and an earlier sibling's subtree before the next sibling.
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text().raw() == text)
        return label;
    for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (Gtk::Label* found = findLabel(*child, text)) return found;
    return nullptr;
}

bool KitWindowTest::press(Gtk::Button& button) {
    bool clicked = false;
    auto connection = button.signal_clicked().connect([&clicked] { clicked = true; });
    // A button that is not on screen yet ignores its activation, as no person
    // could press it; rows a list builds are realized only on its next frame.
    bool shown = runMainLoopUntil([&button] { return button.get_realized() && button.get_mapped(); },
                                  std::chrono::seconds(5));
    // A button shows its pressed look for a moment before it clicks.
    bool activated =
        shown && button.activate() && runMainLoopUntil([&] { return clicked; }, std::chrono::seconds(5));
    // The handler writes to a local variable by reference, so it must be gone before this function
    // returns, also when the wait timed out.
    connection.disconnect();
    return activated;
}

namespace {
graphene_rect_t outerBounds(Gtk::Widget& widget) {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget.gobj(), widget.gobj(), &bounds))
        return GRAPHENE_RECT_INIT(0, 0, 0, 0);
    return bounds;
}
} // namespace

int KitWindowTest::outerWidth(Gtk::Widget& widget) {
    // The cast drops any fraction: a width of 99.6 is reported as 99. A widget whose bounds cannot
    // be computed reports 0.
    return static_cast<int>(outerBounds(widget).size.width);
}

int KitWindowTest::outerHeight(Gtk::Widget& widget) {
    return static_cast<int>(outerBounds(widget).size.height);
}

void KitWindowTest::settle() {
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(m_window->gobj())));
}

} // namespace morvex::test
