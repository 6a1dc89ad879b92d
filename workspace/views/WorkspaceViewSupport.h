#pragma once

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <memory>
#include <sigc++/connection.h>
#include <string>
#include <string_view>

// Pieces the workspace views share: their look, copying, opening web pages,
// and deferring work to the next turn of the main loop.

namespace morvex::workspace_views {

// The colours and fonts of the workspace views, once per display.
void installStyle();
// Adds a style sheet to the default display once: a second call with the
// same mark changes nothing.
void installDisplayStyle(const char* mark, const char* css);

// Replaces the general clipboard's contents with plain text.
void copyPlainText(Gtk::Widget& widget, const std::string& text);

// Opens a web address in the desktop's browser; a failure shows nothing.
void openWebPage(const std::string& address);

// Style classes of installStyle().
inline constexpr const char* kAttention = "workspace-attention";
inline constexpr const char* kSecondary = "dim-label";
inline constexpr const char* kCaption = "workspace-caption";
inline constexpr const char* kCallout = "workspace-callout";
inline constexpr const char* kSectionTitle = "workspace-section-title";
inline constexpr const char* kPanel = "workspace-panel";

// A managed label that wraps, aligned to the leading edge, with style classes.
Gtk::Label& makeLabel(const std::string& text, std::initializer_list<const char*> classes = {},
                      bool wrap = true);
// A managed icon of the desktop's theme for one of the views' symbol names.
Gtk::Image& makeSymbol(std::string_view symbol);
// A managed button with a text label whose click runs `action`.
Gtk::Button& makeButton(const std::string& title, std::function<void()> action);
// A managed empty widget that takes the free width of a row.
Gtk::Widget& makeSpacer();
// Removes and releases every child of a box.
void removeChildren(Gtk::Box& box);
// Adds the text of a section heading and a framed box for its content to
// `form`, and returns the content box.
Gtk::Box& addSection(Gtk::Box& form, const std::string& title);

// Runs work once on a later turn of the main loop, however often it is asked
// for meanwhile, and never after the owner is destroyed. Views rebuild
// through it, so a button is never destroyed inside its own click.
class Coalescer {
  public:
    explicit Coalescer(std::function<void()> work);
    ~Coalescer();
    Coalescer(const Coalescer&) = delete;
    Coalescer& operator=(const Coalescer&) = delete;

    void schedule();
    // Runs pending work now.
    void flush();

  private:
    std::function<void()> m_work;
    sigc::connection m_pending;
    bool m_scheduled = false;
};

} // namespace morvex::workspace_views
