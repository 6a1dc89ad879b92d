#pragma once

#include "inspector/InspectorField.h"
#include "inspector/design/DesignPanelContext.h"
#include "store/DesignInspectorRoute.h"
#include "tests/app/EmptyCanvasWindowTest.h"

#include <functional>
#include <gtkmm/window.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// Sections of the design properties panel over one HTML frame of the running
// window: fed from the tab's design editor session as the inspector feeds
// them, sending through the inspector's road to the frame's real page
// editor, every step landing in the document's history.
class DesignPanelPageFixture : public EmptyCanvasWindowTest {
  protected:
    // Adds a 300 × 200 frame of `page` and waits for its page editor.
    void openFrame(const std::string& page);
    void TearDown() override;

    const DesignEditorSession& session() { return store().designEditorSession(); }
    // The id of the page's first layer of `tag`, once reported.
    std::optional<std::string> layer(const std::string& tag);
    std::string frameHTML();
    // The inline style text of the page's first element of `tag`.
    std::string inlineStyle(const std::string& tag);

    // Selects the first layer of `tag` and shows `content` for it, refreshed
    // by `refresh` at every report.
    void show(const std::string& tag, Gtk::Widget& content, std::function<void()> refresh);

    // Runs `change`, expects its last "styles" command to be exactly `sent`
    // (a scrub sends one per move), the page's inline style to end up holding
    // `written`, and the whole change to be one step of the document's history.
    void expectOneStep(const StringMap& sent, const std::vector<std::string>& written,
                       const std::function<void()>& change);

    static void type(InspectorField& field, const std::string& text);
    // A drag of the field's caption `points` to the right, in small moves.
    static void scrub(InspectorField& field, double points);

    Uuid frame;
    std::string shownTag;
    DesignPanelContext context;
    std::vector<StringMap> sentStyles;

  private:
    void feed();

    std::unique_ptr<DesignInspectorRoute> m_route;
    AppStore::Subscription m_reports;
    std::function<void()> m_refresh;
    std::unique_ptr<Gtk::Window> m_window;
};

} // namespace morvex::test
