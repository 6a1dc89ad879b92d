/*
 * Builds a row of icon buttons from a constant table, one button per canvas tool, and ends it with
 * a button that inserts an image. A click only calls the function given to the constructor; the
 * highlight moves when the store publishes a change of its active tool and showTool runs. Icons
 * are symbol images or small cairo drawings that take their colour from the widget's CSS. The
 * image button opens a file panel whose answer comes back later and reaches the store only if it
 * still exists.
 */
#include "app/CanvasToolsView.h"

#include "app/FilePanels.h"
#include "inspector/SymbolImage.h"

#include <algorithm>
#include <array>
#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

namespace morvex {

namespace {

// The buttons show no text: the title becomes the accessible label and the help the tooltip.
struct ToolFace {
    CanvasTool tool;
    const char* title;
    const char* help;
};

// Row order is button order, since the constructor appends in this sequence. The key letters are
// tooltip text only; nothing here binds them.
constexpr std::array<ToolFace, 5> kToolFaces{{
    {CanvasTool::select, "Move", "Move (V)"},
    {CanvasTool::text, "Text", "Text (T)"},
    {CanvasTool::frame, "Frame", "Frame (F)"},
    {CanvasTool::shape, "Shape", "Shape (R)"},
    {CanvasTool::comment, "Comment", "Comment (C) \u00B7 Hold Ctrl over a frame to dictate a comment"},
}};

constexpr int kToolIconSize = 18;
constexpr double kToolStrokeWidth = 1.25;

constexpr const char* kToolPaletteCss = R"css(
.morvex-tool-palette {
    padding: 8px;
    border-radius: 18px;
    background-color: rgba(40, 40, 40, 0.82);
    border: 1px solid rgba(255, 255, 255, 0.12);
    box-shadow: 0 6px 16px rgba(0, 0, 0, 0.3);
}
.morvex-tool-palette button {
    min-width: 44px;
    min-height: 44px;
    padding: 0;
    border: none;
    border-radius: 10px;
    background: none;
    box-shadow: none;
    color: rgba(255, 255, 255, 0.88);
}
.morvex-tool-palette button.active { background-color: @accent_bg_color; color: white; }
)css";

// The provider applies to the whole display, so one installation serves every palette. The flag is
// set only once a display is found, which lets a later palette try again after a call that had
// none.
void installToolPaletteStyle() {
    static bool installed = false;
    if (installed) return;
    auto display = Gdk::Display::get_default();
    if (!display) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kToolPaletteCss);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Takes the CSS colour the drawing inherits from its button, so a drawn icon turns from
// translucent to solid white with the active class.
void setToolIconSource(const Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Context>& cr) {
    auto color = widget.get_style_context()->get_color();
    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
}

// Four open corner brackets, each arm 35 % of the shorter side.
void traceFrameBrackets(const Cairo::RefPtr<Cairo::Context>& cr, double minX, double minY, double maxX,
                        double maxY) {
    // An 18 by 18 area gives arms of 6.3, which leaves a gap of 5.4 between the two arms along a
    // side.
    double k = std::min(maxX - minX, maxY - minY) * 0.35;
    // Each bracket starts with move_to, so the four stay separate and the caller can draw them
    // with a single stroke.
    auto bracket = [&](double cornerX, double cornerY, double armX, double armY) {
        cr->move_to(armX, cornerY);
        cr->line_to(cornerX, cornerY);
        cr->line_to(cornerX, armY);
    };
    bracket(minX, minY, minX + k, minY + k);
    bracket(maxX, minY, maxX - k, minY + k);
    bracket(minX, maxY, minX + k, maxY - k);
    bracket(maxX, maxY, maxX - k, maxY - k);
}

// The desktop's icon themes have no pointer or speech-bubble symbol, so
// those two are drawn like the frame and the shape.
void drawToolIcon(CanvasTool tool, const Gtk::DrawingArea& area, const Cairo::RefPtr<Cairo::Context>& cr,
                  int width, int height) {
    setToolIconSource(area, cr);
    cr->set_line_width(kToolStrokeWidth);
    double w = width, h = height;
    switch (tool) {
    case CanvasTool::frame:
        traceFrameBrackets(cr, 0, 0, w, h);
        cr->stroke();
        break;
    case CanvasTool::shape: {
        // A stroke is centred on its path. Moving in by half its width, 0.625, puts the outer edge
        // of the line exactly on the area's border: at width 18 the path runs from 0.625 to
        // 17.375.
        double inset = kToolStrokeWidth / 2;
        cr->rectangle(inset, inset, w - kToolStrokeWidth, h - kToolStrokeWidth);
        cr->stroke();
        break;
    }
    case CanvasTool::select:
        cr->move_to(w * 0.25, h * 0.1);
        cr->line_to(w * 0.25, h * 0.85);
        cr->line_to(w * 0.45, h * 0.65);
        cr->line_to(w * 0.6, h * 0.95);
        cr->line_to(w * 0.72, h * 0.9);
        cr->line_to(w * 0.58, h * 0.6);
        cr->line_to(w * 0.85, h * 0.6);
        cr->close_path();
        cr->fill();
        break;
    case CanvasTool::comment:
        cr->move_to(w * 0.3, h * 0.78);
        cr->line_to(w * 0.12, h * 0.95);
        cr->line_to(w * 0.16, h * 0.72);
        // Stroking here clears the path. Otherwise arc would add a line from the end of the tail
        // to the start of the circle.
        cr->stroke();
        cr->arc(w * 0.5, h * 0.45, std::min(w, h) * 0.4, 0, 2 * 3.14159265358979);
        cr->stroke();
        break;
    // makeToolIcon gives this tool a symbol image, so there is nothing to draw.
    case CanvasTool::text:
        break;
    }
}

Gtk::Widget* makeToolIcon(CanvasTool tool) {
    if (tool == CanvasTool::text) return makeSymbolImage("textformat", 19);
    auto* area = Gtk::make_managed<Gtk::DrawingArea>();
    area->set_content_width(kToolIconSize);
    area->set_content_height(kToolIconSize);
    area->set_halign(Gtk::Align::CENTER);
    area->set_valign(Gtk::Align::CENTER);
    // The area owns this function, so the plain pointer to it cannot outlive the widget.
    area->set_draw_func([tool, area](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        drawToolIcon(tool, *area, cr, width, height);
    });
    return area;
}

void describeToolButton(Gtk::Button& button, const char* title, const char* help) {
    button.set_tooltip_text(help);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
    // A click leaves the keyboard focus where it was, for example on the canvas.
    button.set_focus_on_click(false);
}

} // namespace

void askForImageToInsert(Gtk::Window* parent, AppStore& store) {
    // The panel may answer after the store is gone, so it holds a weak pointer. This needs a store
    // owned by a shared_ptr; with any other, lock gives null and no image is inserted.
    showImageOpenPanel(parent, [weak = store.weak_from_this()](std::optional<std::filesystem::path> file) {
        if (auto alive = weak.lock(); alive && file) alive->insertImageFile(std::move(*file));
    });
}

CanvasToolsView::CanvasToolsView(AppStore& store, std::function<void(CanvasTool)> setTool)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4), m_store(store), m_setTool(std::move(setTool)) {
    installToolPaletteStyle();
    set_name("canvas-tools");
    add_css_class("morvex-tool-palette");
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Canvas tools", -1);

    for (const auto& face : kToolFaces) {
        auto button = std::make_unique<Gtk::Button>();
        button->set_child(*makeToolIcon(face.tool));
        describeToolButton(*button, face.title, face.help);
        // The tool is copied into the handler, so it does not depend on the loop's variable.
        button->signal_clicked().connect([this, tool = face.tool] { chooseTool(tool); });
        append(*button);
        m_toolButtons.emplace_back(face.tool, std::move(button));
    }
    m_insertImage.set_child(*makeSymbolImage("photo", 19));
    describeToolButton(m_insertImage, "Insert image", "Insert image");
    m_insertImage.signal_clicked().connect([this] { insertImage(); });
    append(m_insertImage);

    m_subscription = m_store.observe([this](AppStore::Published field) {
        if (field == AppStore::Published::activeTool) showTool(m_store.activeTool());
    });
    // No button has the active class yet, so the present tool is marked now instead of at the next
    // change.
    showTool(m_store.activeTool());
}

CanvasToolsView::~CanvasToolsView() {
    // The observer captures this and touches the buttons, so it is cancelled before they are
    // destroyed.
    m_subscription.cancel();
}

// The tool must have a row in kToolFaces, from which the constructor filled the list.
Gtk::Button& CanvasToolsView::toolButton(CanvasTool tool) {
    auto found = std::ranges::find(m_toolButtons, tool, [](const auto& entry) { return entry.first; });
    return *found->second;
}

void CanvasToolsView::chooseTool(CanvasTool tool) {
    // The active tool is chosen again on purpose: there is no toggling off.
    if (m_setTool) m_setTool(tool);
}

void CanvasToolsView::insertImage() {
    askForImageToInsert(dynamic_cast<Gtk::Window*>(get_root()), m_store);
}

void CanvasToolsView::showTool(CanvasTool tool) {
    m_shownTool = tool;
    // Every button is visited, so the one shown before loses its mark without having to be looked
    // up.
    for (auto& [buttonTool, button] : m_toolButtons) {
        bool active = buttonTool == tool;
        if (active)
            button->add_css_class("active");
        else
            button->remove_css_class("active");
        gtk_accessible_update_state(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, active,
                                    -1);
    }
}

} // namespace morvex
