/*
 * Routes pointer events over a frame to the core, the comment pins or the context menu, and lets
 * the rest through to the page. handleEvent sees events in the capture phase, converts them to
 * frame coordinates and asks takesPress, which judges a snapshot built by hitState. A press handed
 * to the core sets m_tracking, and from then on motion and the primary release go to the core
 * wherever the pointer is. Menu entries reach the core by another road, through the "frame" action
 * group.
 */
#include "preview/ArtboardScaleHost.h"
#include "preview/FrameCommentPins.h"
#include "preview/GtkSupport.h"
#include "preview/PreviewFrameViewCore.h"
#include "preview/PreviewFrameViewParts.h"
#include "preview/PreviewNoticeView.h"

#include <cmath>
#include <giomm/menu.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/native.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/settings.h>

namespace morvex {
namespace {

// GTK allocations are relative to the widget's parent, so the result is in frame coordinates only
// for direct children of the frame.
CanvasRect allocationOf(const Gtk::Widget& widget) {
    Gtk::Allocation allocation = widget.get_allocation();
    return {static_cast<double>(allocation.get_x()), static_cast<double>(allocation.get_y()),
            static_cast<double>(allocation.get_width()), static_cast<double>(allocation.get_height())};
}

// installInput registers actions under these names and showMenu refers to them, so both must use
// this function. A separator has no action: it is not registered, and showMenu handles it before
// asking for a name.
const char* actionName(FrameMenuAction action) {
    switch (action) {
    case FrameMenuAction::explore:
        return "explore";
    case FrameMenuAction::copyToHTML:
        return "copy-to-html";
    case FrameMenuAction::copyLink:
        return "copy-link";
    case FrameMenuAction::duplicate:
        return "duplicate";
    case FrameMenuAction::openStory:
        return "open-story";
    case FrameMenuAction::separator:
        break;
    }
    return "";
}

} // namespace

void PreviewFrameView::installInput() {
    m_actions = Gio::SimpleActionGroup::create();
    for (FrameMenuAction action :
         {FrameMenuAction::explore, FrameMenuAction::copyToHTML, FrameMenuAction::copyLink,
          FrameMenuAction::duplicate, FrameMenuAction::openStory})
        m_actions->add_action(actionName(action), [this, action] { m_core->perform(action); });
    // The group name must match the "frame." prefix showMenu puts before each action name, or the
    // entries would find no action.
    insert_action_group("frame", m_actions);

    // Capture phase: the frame decides before the page whether a press is its own.
    m_input = Gtk::EventControllerLegacy::create();
    m_input->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The false connects the handler ahead of the default one. Returning true from handleEvent
    // stops the event before it reaches the page.
    m_input->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) { return handleEvent(event); }, false);
    add_controller(m_input);
}

FrameHitState PreviewFrameView::hitState() const {
    const PreviewFrameViewCore& core = *m_core;
    FrameHitState state;
    state.bounds = {static_cast<double>(get_width()), static_cast<double>(get_height())};
    double band = core.titleBand();
    // A frame shorter than its title band gets an empty content area: height 20 with a band of 24
    // gives 0, not -4.
    state.content = {0, band, state.bounds.width, std::max(0.0, state.bounds.height - band)};
    state.looseLayer = core.isLooseLayer();
    state.presentationPreview = core.isPresentationPreview();
    state.selected = isSelected();
    state.commentMode = commentMode();
    state.pins = m_commentPins->pinFrames();
    state.playing = core.isPlaying();
    state.titleIconVisible = m_titleIcon.get_visible();
    state.titleIcon = allocationOf(m_titleIcon);
    state.copyReferenceVisible = m_copyReferenceButton.get_visible();
    state.copyReference = allocationOf(m_copyReferenceButton);
    state.playVisible = m_playButton.get_visible();
    state.play = allocationOf(m_playButton);
    state.noticeDisplayed = core.displayedNotice().has_value();
    state.hasNoticeHost = m_notice != nullptr;
    if (m_notice) {
        state.noticeHostVisible = m_notice->get_visible();
        CanvasRect notice = allocationOf(*m_notice);
        // The notice's allocation is relative to its own parent, so the band is added to bring it
        // into frame coordinates: y 0 with a band of 24 becomes 24.
        state.noticeHost = {notice.x, notice.y + band, notice.width, notice.height};
    }
    state.hasNestedLayers = core.hasNestedLayers();
    // The cast is there to reach the bridge from a const method; the bridge is only queried here.
    auto& bridge = const_cast<PreviewFrameViewCore&>(core).designEditorBridge();
    state.editorTool = bridge.selectedTool();
    state.editingText = bridge.editingText;
    state.editorEnabled = bridge.enabled();
    return state;
}

bool PreviewFrameView::takesPress(double x, double y) const {
    if (!m_core) return false;
    return frameHitTarget(hitState(), {x, y}, false) == FrameHitTarget::frame;
}

void PreviewFrameView::updateCursor(double x, double y) {
    auto cursor = m_core->cursorAt({x, y});
    // A null name removes the layer's own cursor, so it falls back to the inherited one. During a
    // drag, by contrast, no answer from the core keeps the cursor as it was.
    gtk_widget_set_cursor_from_name(m_hitLayer->gobj(), cursor ? cursor->c_str() : nullptr);
    // The title label lets presses through to this layer, so the layer carries its hint.
    bool overTitle = m_titleLabel.get_visible() && y >= 0 && y < kFrameTitleStrip;
    m_hitLayer->set_tooltip_text(overTitle ? m_titleLabel.get_tooltip_text() : Glib::ustring());
}

bool PreviewFrameView::handleEvent(const Glib::RefPtr<const Gdk::Event>& event) {
    auto type = event->get_event_type();
    if (type != Gdk::Event::Type::BUTTON_PRESS && type != Gdk::Event::Type::BUTTON_RELEASE &&
        type != Gdk::Event::Type::MOTION_NOTIFY)
        return false;
    Gtk::Native* native = get_native();
    if (!native) return false;
    double surfaceX = 0, surfaceY = 0;
    if (!event->get_position(surfaceX, surfaceY)) return false;
    double offsetX = 0, offsetY = 0;
    // The surface can be larger than the widget tree, for instance by its shadow, so the offset
    // comes off first: a surface x of 130 with an offset of 30 is 100 in the native widget.
    native->get_surface_transform(offsetX, offsetY);
    graphene_point_t inNative =
        GRAPHENE_POINT_INIT(static_cast<float>(surfaceX - offsetX), static_cast<float>(surfaceY - offsetY));
    graphene_point_t inFrame;
    if (!gtk_widget_compute_point(GTK_WIDGET(native->gobj()), gobj(), &inNative, &inFrame)) return false;

    PreviewFrameViewCore::Pointer pointer;
    pointer.point = {inFrame.x, inFrame.y};
    // Window points turned to the canvas's direction: only their differences count.
    pointer.windowLocation = {surfaceX, -surfaceY};
    pointer.modifiers = keyModifiersOf(event->get_modifier_state());

    auto apply = [this](const std::optional<std::string>& cursor) {
        if (cursor) gtk_widget_set_cursor_from_name(m_hitLayer->gobj(), cursor->c_str());
    };
    // The composer's clicks, keys and drags are its own.
    if (!m_tracking && m_commentPins->composerContains(pointer.point)) return false;
    if (type == Gdk::Event::Type::MOTION_NOTIFY) {
        // Plain hovering updates the cursor and pins but is not consumed, so the page still sees
        // the motion.
        if (!m_tracking) {
            updateCursor(pointer.point.x, pointer.point.y);
            if (commentMode()) m_commentPins->pointerMoved(pointer.point);
            return false;
        }
        apply(m_core->mouseDragged(pointer));
        return true;
    }
    if (type == Gdk::Event::Type::BUTTON_RELEASE) {
        // A release whose press was not taken is passed on like that press, and releasing another
        // button in mid-drag does not end the drag.
        if (!m_tracking || event->get_button() != GDK_BUTTON_PRIMARY) return false;
        m_tracking = false;
        apply(m_core->mouseUp(pointer));
        return true;
    }

    bool inBounds = pointer.point.x >= 0 && pointer.point.y >= 0 && pointer.point.x < get_width() &&
                    pointer.point.y < get_height();
    // Control with the primary button counts as a context click too, so it must be recognised
    // before the primary press is considered for selection or dragging.
    bool contextClick = event->get_button() == GDK_BUTTON_SECONDARY ||
                        (event->get_button() == GDK_BUTTON_PRIMARY && pointer.modifiers.control);
    // The menu over a frame is the frame's, never the page's.
    if (contextClick && inBounds) {
        showMenu(pointer.point);
        return true;
    }
    if (event->get_button() != GDK_BUTTON_PRIMARY || !takesPress(pointer.point.x, pointer.point.y))
        return false;
    // In comment mode a press in the content starts a comment; it neither selects nor moves the frame.
    double band = m_core->titleBand();
    // Returning without setting m_tracking keeps the matching motion and release away from the
    // core. While a notice is displayed, or in the title band, the press goes on to the core as
    // usual.
    if (commentMode() && !m_core->displayedNotice() && pointer.point.y >= band) {
        if (type == Gdk::Event::Type::BUTTON_PRESS) m_commentPins->placeComment(pointer.point);
        return true;
    }
    // Only presses that reach the core are counted, so a context click or a placed comment neither
    // adds to a run of clicks nor restarts it.
    pointer.clickCount = countClick(event->get_time(), surfaceX, surfaceY);
    m_tracking = true;
    apply(m_core->mouseDown(pointer, true));
    return true;
}

int PreviewFrameView::countClick(std::uint32_t time, double x, double y) {
    auto settings = Gtk::Settings::get_default();
    int interval = settings ? settings->property_gtk_double_click_time().get_value() : 400;
    int distance = settings ? settings->property_gtk_double_click_distance().get_value() : 5;
    // Each press is compared with the one just before it, not with the first of the run. With the
    // fallback values of 400 ms and 5 pixels, presses on one spot at 0, 300 and 600 ms count 1, 2,
    // 3, and one at 1100 ms starts again at 1. The unsigned subtraction stays right when the event
    // clock wraps past its 32-bit limit.
    bool again = m_clickCount > 0 && time - m_lastPressTime <= static_cast<std::uint32_t>(interval) &&
                 std::hypot(x - m_lastPress.x, y - m_lastPress.y) <= distance;
    m_clickCount = again ? m_clickCount + 1 : 1;
    m_lastPressTime = time;
    m_lastPress = {x, y};
    return m_clickCount;
}

void PreviewFrameView::showMenu(std::optional<CanvasPoint> at) {
    std::vector<FrameMenuEntry> entries = m_core->artboardMenu();
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    // A separator closes the section being filled and opens another, so explore, separator,
    // duplicate makes two sections.
    for (const auto& entry : entries) {
        if (entry.action == FrameMenuAction::separator) {
            menu->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        section->append(entry.title, std::string("frame.") + actionName(entry.action));
    }
    // No separator follows the last entries, so their section is added here.
    menu->append_section(section);

    if (!m_menu) {
        // The popover is created once, on first use, and parented to the frame, which is why the
        // anchor below is in frame coordinates.
        m_menu = Gtk::make_managed<Gtk::PopoverMenu>();
        m_menu->set_parent(*this);
        m_menu->set_has_arrow(false);
    }
    // The model is replaced at each opening, so the entries are those the core offers now.
    m_menu->set_menu_model(menu);
    // Below the title icon, or where the context click was.
    Gdk::Rectangle anchor(0, static_cast<int>(std::lround(allocationOf(m_titleIcon).y + 18 + 4)), 1, 1);
    // Without a point the anchor keeps x 0 and a y under the icon: an icon at y 3 gives 3 + 18 + 4
    // = 25.
    if (at)
        anchor =
            Gdk::Rectangle(static_cast<int>(std::lround(at->x)), static_cast<int>(std::lround(at->y)), 1, 1);
    m_menu->set_pointing_to(anchor);
    m_menu->popup();
}

} // namespace morvex
