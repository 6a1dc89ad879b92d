/*
 * Puts one HTML frame on the canvas, shows a panel section for one of its layers in a separate
 * window, and measures what an edit in that section does. Every session report passes through
 * feed(), which refills the shared context and refreshes the section; commands go the other way
 * through the context's send callback, which records styles before the route forwards them.
 * openFrame() has to come first, then show(), and only then expectOneStep(), which reads the tag
 * that show() stored.
 */
#include "tests/app/DesignPanelPageFixture.h"

#include "document/CanvasNodeAccessors.h"
#include "tests/support/ui/MainLoopWait.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace morvex::test {

void DesignPanelPageFixture::openFrame(const std::string& page) {
    core().setCamera(CanvasCamera{1, {0, 0}});
    double x = std::round(canvas().get_width() / 2.0) - 150;
    double y = std::round(canvas().get_height() / 2.0) - 100;
    frame =
        *model().add(CanvasNode::make("Frame", x, y, 300, 200, HTMLArtboardContent{page, false, ""}), false);
    // Selection waits for the artboard, and the route is built only after the page has reported
    // layers, so no section is fed before there is something to select.
    ASSERT_TRUE(runMainLoopUntil([&] { return core().artboards().contains(frame); }));
    core().select(frame, false);
    ASSERT_TRUE(runMainLoopUntil([&] {
        return session().itemID() == frame && session().snapshot() && !session().snapshot()->layers.empty();
    })) << "the selected frame's page never reported its layers";
    m_route = std::make_unique<DesignInspectorRoute>(store());
    for (const auto& item : model().items())
        if (item.id == frame) m_route->setItem(item);
    // Observing starts after the route exists, because the callbacks that feed() hands out
    // dereference it.
    m_reports = store().observe([this](AppStore::Published property) {
        if (property == AppStore::Published::designEditorSession) feed();
    });
}

void DesignPanelPageFixture::TearDown() {
    // The subscription is dropped before the window goes, so a late report cannot refresh a
    // section that is being taken down.
    m_reports = {};
    if (m_window) m_window->destroy();
}

std::optional<std::string> DesignPanelPageFixture::layer(const std::string& tag) {
    if (session().itemID() != frame || !session().snapshot()) return std::nullopt;
    const auto& layers = session().snapshot()->layers;
    auto found = std::ranges::find_if(layers, [&](const auto& entry) { return entry.tag == tag; });
    if (found == layers.end()) return std::nullopt;
    return found->id;
}

std::string DesignPanelPageFixture::frameHTML() {
    for (const auto& item : model().items())
        if (item.id == frame) return htmlContent(item) ? htmlContent(item)->html : "";
    return "";
}

// Works on the text of the saved page: for <p style="margin:0"> and tag "p" it returns margin:0. A
// style attribute found beyond the element's closing bracket belongs to a later element and counts
// as none. The result is also empty when the element is absent.
std::string DesignPanelPageFixture::inlineStyle(const std::string& tag) {
    std::string html = frameHTML();
    std::size_t element = html.find("<" + tag);
    if (element == std::string::npos) return "";
    std::size_t end = html.find('>', element);
    std::size_t style = html.find("style=\"", element);
    if (style == std::string::npos || style > end) return "";
    // Skips the seven characters of style=" so that the text starts at the first property.
    style += 7;
    return html.substr(style, html.find('"', style) - style);
}

void DesignPanelPageFixture::show(const std::string& tag, Gtk::Widget& content,
                                  std::function<void()> refresh) {
    shownTag = tag;
    // The layer must already have been reported; an empty optional is dereferenced otherwise.
    std::string id = *layer(tag);
    store().sendDesignEditorCommand("select", {{"id", id}});
    ASSERT_TRUE(runMainLoopUntil([&] {
        const auto& snapshot = session().snapshot();
        return snapshot && snapshot->selection && snapshot->selection->id == id;
    }));
    // The selection report has already gone by without a refresh callback, so feed() is called by
    // hand to fill the section before it appears.
    m_refresh = std::move(refresh);
    feed();
    m_window = std::make_unique<Gtk::Window>();
    m_window->set_default_size(280, 560);
    m_window->set_child(content);
    m_window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return content.get_mapped(); }));
}

void DesignPanelPageFixture::feed() {
    const auto& snapshot = session().snapshot();
    // A report for another item or without a selection leaves the previous context in place
    // instead of clearing it.
    if (session().itemID() != frame || !snapshot || !snapshot->selection) return;
    context.input.selection = *snapshot->selection;
    context.input.scrubSession = store().inspectorScrubSession();
    // The target and the selected ids are copied into the callback, so a command names the layer
    // that was shown when the context was filled, even if the snapshot has since been replaced.
    context.input.send = [this, target = snapshot->selection->id, expected = snapshot->selectedIDs](
                             const std::string& action, const StringMap& values) {
        if (action == "styles") sentStyles.push_back(values);
        m_route->send(action, values, target, expected);
    };
    if (m_refresh) m_refresh();
}

void DesignPanelPageFixture::expectOneStep(const StringMap& sent, const std::vector<std::string>& written,
                                           const std::function<void()>& change) {
    SCOPED_TRACE(sent.empty() ? std::string("nothing sent") : sent.begin()->first);
    std::size_t steps = store().history().undoCount();
    sentStyles.clear();
    change();
    // A button's click, like a person's, completes on the main loop.
    if (!sent.empty()) {
        EXPECT_TRUE(runMainLoopUntil([&] { return !sentStyles.empty(); }));
    }
    // Both must be empty or both filled; this also keeps back() below from running on an empty
    // list.
    ASSERT_EQ(sentStyles.empty(), sent.empty());
    if (!sent.empty()) {
        EXPECT_EQ(sentStyles.back(), sent);
    }
    // The texts may stand anywhere in the inline style, in any order, since the browser decides
    // how it is written.
    ASSERT_TRUE(runMainLoopUntil([&] {
        std::string style = inlineStyle(shownTag);
        return std::ranges::all_of(
            written, [&](const std::string& text) { return style.find(text) != std::string::npos; });
    })) << inlineStyle(shownTag)
        << (session().error() ? "\nerror: " + *session().error() : "");
    // Polled separately because the step may be counted after the HTML changes. A second step
    // would make the count miss steps + 1 and the wait fail.
    EXPECT_TRUE(runMainLoopUntil([&] { return store().history().undoCount() == steps + 1; }))
        << store().history().undoCount() - steps << " steps";
}

void DesignPanelPageFixture::type(InspectorField& field, const std::string& text) {
    field.entry().set_text(text);
    // What Return in the entry emits.
    g_signal_emit_by_name(field.entry().gobj(), "activate");
}

void DesignPanelPageFixture::scrub(InspectorField& field, double points) {
    // The distances are totals from the start of the drag, not increments: 3 points call scrubTo
    // with 1, 2 and 3. finishScrub() then ends the drag, which lets the moves count as one step.
    for (double x = 1; x <= points; ++x)
        EXPECT_TRUE(field.scrubTo(x, {}));
    field.finishScrub();
}

} // namespace morvex::test
