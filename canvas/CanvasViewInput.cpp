#include "canvas/CanvasResizeCursor.h"
#include "canvas/CanvasThumbnailView.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/ThumbnailLayout.h"
#include "preview/GtkSupport.h"

#include <cmath>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/popovermenu.h>

namespace morvex {
namespace {

KeyCode keyCodeOf(guint keyval) {
    switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return KeyCode::leftArrow;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return KeyCode::rightArrow;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return KeyCode::upArrow;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return KeyCode::downArrow;
    case GDK_KEY_Escape:
        return KeyCode::escape;
    case GDK_KEY_Tab:
        return KeyCode::tab;
    case GDK_KEY_BackSpace:
        return KeyCode::deleteBackward;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        return KeyCode::deleteForward;
    case GDK_KEY_Return:
        return KeyCode::returnKey;
    case GDK_KEY_KP_Enter:
        return KeyCode::keypadEnter;
    case GDK_KEY_space:
        return KeyCode::space;
    case GDK_KEY_F2:
        return KeyCode::f2;
    default:
        return KeyCode::other;
    }
}

std::string charactersOf(guint keyval) {
    gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
    if (!character) return {};
    char utf8[8] = {};
    int length = g_unichar_to_utf8(character, utf8);
    return std::string(utf8, static_cast<std::size_t>(length));
}

} // namespace

KeyInput CanvasView::keyInputOf(guint keyval, Gdk::ModifierType state) {
    KeyInput key;
    key.code = keyCodeOf(keyval);
    key.characters = charactersOf(keyval);
    key.modifiers = keyModifiersOf(state);
    return key;
}

CanvasPoint CanvasView::viewPoint(double x, double y) const {
    return {x, get_height() - y};
}

void CanvasView::noteManualNavigation() {
    if (m_core->presenceHooks.onWorkspaceManualNavigation)
        m_core->presenceHooks.onWorkspaceManualNavigation();
}

CanvasThumbnailView* CanvasView::stillAt(CanvasPoint point) const {
    for (auto view = m_subviews.rbegin(); view != m_subviews.rend(); ++view) {
        if ((*view)->isHidden() || !containsPoint((*view)->frame(), point)) continue;
        auto* widget = dynamic_cast<Gtk::Widget*>(*view);
        // A widget that lets every press through (an overlay) covers nothing.
        if (widget && (!widget->get_visible() || !widget->get_can_target())) continue;
        return widget ? nullptr : dynamic_cast<CanvasThumbnailView*>(*view);
    }
    return nullptr;
}

bool CanvasView::pressStill(CanvasThumbnailView& still, CanvasPoint point, int button) {
    CanvasRect placed = widgetRect(still.frame());
    CanvasPoint inside{point.x - placed.x, get_height() - point.y - placed.y};
    // Copies: answering a press may take the still off the canvas and end it.
    auto menuEntries = still.onMenu;
    auto menuAction = still.onMenuAction;
    auto mouseDown = still.onMouseDown;
    std::optional<CanvasPoint> anchor = still.titleIconMenuAnchor(inside);
    // A context click opens the same menu where it was made.
    if (!anchor && button == GDK_BUTTON_SECONDARY) anchor = inside;
    if (anchor && menuEntries) {
        if (auto entries = menuEntries(); !entries.empty()) {
            showStillMenu(entries, std::move(menuAction), {placed.x + anchor->x, placed.y + anchor->y});
            return true;
        }
    }
    if (button != GDK_BUTTON_PRIMARY) return false;
    if (mouseDown) mouseDown(point);
    return true;
}

void CanvasView::showStillMenu(const std::vector<FrameMenuEntry>& entries,
                               std::function<void(FrameMenuAction)> onAction, CanvasPoint at) {
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    auto actions = Gio::SimpleActionGroup::create();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const FrameMenuEntry& entry = entries[index];
        if (entry.action == FrameMenuAction::separator) {
            menu->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        std::string name = "entry" + std::to_string(index);
        actions->add_action(name, [onAction, action = entry.action] {
            if (onAction) onAction(action);
        });
        section->append(entry.title, "still." + name);
    }
    menu->append_section(section);
    if (!m_stillMenu) {
        m_stillMenu = Gtk::make_managed<Gtk::PopoverMenu>();
        m_stillMenu->set_parent(*this);
        m_stillMenu->set_has_arrow(false);
    }
    insert_action_group("still", actions);
    m_stillMenu->set_menu_model(menu);
    m_stillMenu->set_pointing_to(
        Gdk::Rectangle(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)), 1, 1));
    m_stillMenu->popup();
}

void CanvasView::installInputControllers() {
    // Capture phase: wheel and pinch over item views move the camera rather
    // than scroll or zoom the item's page.
    auto motion = Gtk::EventControllerMotion::create();
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The canvas's own cursor also shows over item views that set none,
    // and just outside a selected frame, where its corners reach.
    auto pointerAt = [this](double x, double y) {
        m_pointer = viewPoint(x, y);
        m_core->updateResizeCursor(m_pointer, frameResizeCursorAt);
    };
    motion->signal_enter().connect(pointerAt);
    motion->signal_motion().connect(pointerAt);
    motion->signal_leave().connect([this] {
        m_pointer.reset();
        m_core->updateResizeCursor(std::nullopt, frameResizeCursorAt);
    });
    add_controller(motion);

    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scroll->signal_scroll().connect(
        [this, controller = scroll.get()](double dx, double dy) {
            ScrollInput input;
            input.dx = dx;
            input.dy = dy;
            input.wheelSteps = controller->get_unit() == Gdk::ScrollUnit::WHEEL;
            input.modifiers = keyModifiersOf(controller->get_current_event_state());
            input.location = m_pointer.value_or(CanvasPoint{get_width() * 0.5, get_height() * 0.5});
            if (!m_pendingScroll.add(input))
                m_scrollTick = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                    m_scrollTick = 0;
                    for (const ScrollInput& move : m_pendingScroll.take())
                        m_core->scrollWheel(move);
                    return false;
                });
            return true;
        },
        false);
    add_controller(scroll);

    auto pinch = Gtk::GestureZoom::create();
    pinch->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    pinch->signal_begin().connect([this](Gdk::EventSequence*) { m_pinchScale = 1; });
    pinch->signal_scale_changed().connect([this, gesture = pinch.get()](double scale) {
        if (!(scale > 0)) return;
        double x = 0, y = 0;
        if (!gesture->get_bounding_box_center(x, y)) return;
        // The gesture reports the scale since it began; the camera takes each step's change.
        double factor = scale / m_pinchScale;
        m_pinchScale = scale;
        m_core->magnify(factor, viewPoint(x, y));
    });
    add_controller(pinch);

    // Capture phase: a still drawn over a widget takes the press before GTK
    // hands it to the widget below, as stacking order says it should.
    auto stillPress = Gtk::GestureClick::create();
    stillPress->set_button(0);
    stillPress->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    stillPress->signal_pressed().connect([this, gesture = stillPress.get()](int, double x, double y) {
        CanvasPoint point = viewPoint(x, y);
        auto button = static_cast<int>(gesture->get_current_button());
        auto* still = stillAt(point);
        if (still && !pointerGestureTakesPress(button, gesture->get_current_event_state()) &&
            pressStill(*still, point, button))
            gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        else
            gesture->set_state(Gtk::EventSequenceState::DENIED);
    });
    add_controller(stillPress);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            // While an item plays, the window monitor has offered the key as a
            // play key already, and no other key acts on the canvas.
            if (m_core->playingItemID()) return false;
            KeyInput key = keyInputOf(keyval, state);
            if (key.modifiers.command && m_core->performKeyEquivalent(key)) return true;
            return m_core->keyDown(key);
        },
        false);
    keys->signal_key_released().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { m_core->keyUp(keyInputOf(keyval, state)); });
    add_controller(keys);

    installPointerGesture();
}

bool CanvasView::pointerGestureTakesPress(int button, Gdk::ModifierType state) const {
    if (button != GDK_BUTTON_PRIMARY) return false;
    if (m_core->handMode() || m_core->spaceHeld()) return true;
    CanvasTool tool = m_core->activeTool();
    return keyModifiersOf(state).shift && (tool == CanvasTool::select || tool == CanvasTool::comment);
}

void CanvasView::installPointerGesture() {
    // Capture phase, so a pan or Shift-click over an item view reaches the
    // canvas first; a press the canvas does not take is denied and goes on to
    // the still or item view under it. Added last, it runs before the other
    // press controllers of the view.
    auto drag = Gtk::GestureDrag::create();
    drag->set_button(GDK_BUTTON_PRIMARY);
    drag->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto pointerAt = [this](Gtk::GestureDrag& gesture, double x, double y) {
        PointerInput pointer;
        pointer.location = viewPoint(x, y);
        // The canvas does not move within its window during a gesture, so
        // its own points serve as window points.
        pointer.windowLocation = pointer.location;
        pointer.modifiers = keyModifiersOf(gesture.get_current_event_state());
        return pointer;
    };
    // Whether the canvas took the running press.
    auto claimed = std::make_shared<bool>(false);
    drag->signal_drag_begin().connect([this, gesture = drag.get(), pointerAt, claimed](double x, double y) {
        PointerInput pointer = pointerAt(*gesture, x, y);
        Gtk::Widget* target = pick(x, y, Gtk::PickFlags::DEFAULT);
        bool onEmptyCanvas = target == this && !stillAt(pointer.location);
        *claimed = m_core->mouseDown(pointer, onEmptyCanvas);
        gesture->set_state(*claimed ? Gtk::EventSequenceState::CLAIMED : Gtk::EventSequenceState::DENIED);
    });
    drag->signal_drag_update().connect(
        [this, gesture = drag.get(), pointerAt, claimed](double dx, double dy) {
            if (!*claimed) return;
            double x = 0, y = 0;
            gesture->get_start_point(x, y);
            m_core->mouseDragged(pointerAt(*gesture, x + dx, y + dy));
        });
    drag->signal_drag_end().connect([this, gesture = drag.get(), pointerAt, claimed](double dx, double dy) {
        if (!*claimed) return;
        *claimed = false;
        double x = 0, y = 0;
        gesture->get_start_point(x, y);
        m_core->mouseUp(pointerAt(*gesture, x + dx, y + dy));
    });
    add_controller(drag);
}

} // namespace morvex
