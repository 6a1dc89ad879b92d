#include "canvas/CanvasPointerInput.h"
#include "canvas/CanvasView.h"
#include "canvas/CanvasViewCore.h"
#include "canvas/CommentCursor.h"
#include "speech/CommentTranscription.h"
#include "speech/SpeechSource.h"
#include "speech/VoiceCommentRecorder.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/text.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

namespace morvex {

namespace {

// Whether a key is one of the modifiers voice comments follow, and which.
bool applyModifierKey(guint keyval, bool pressed, VoiceCommentModifiers& modifiers) {
    switch (keyval) {
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        modifiers.control = pressed;
        return true;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        modifiers.shift = pressed;
        return true;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_ISO_Level3_Shift:
        modifiers.alt = pressed;
        return true;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
        modifiers.super = pressed;
        return true;
    default:
        return false;
    }
}

} // namespace

void CanvasView::installVoiceComments(MainQueue& queue) {
    VoiceCommentRecorder::Hooks hooks;
    hooks.makeCommentTranscription = [&queue]() -> std::unique_ptr<CommentTranscribing> {
        return std::make_unique<CommentTranscription>(queue, SpeechSource::fromEnvironment());
    };
    hooks.targetUnderPointer = [this] { return voiceCommentTarget(); };
    hooks.resolveElement = [this](const VoiceCommentRecorder::Target& target,
                                  std::function<void(std::optional<CanvasComment::Element>)> done) {
        const auto& views = m_core->artboards();
        auto view = views.find(target.itemID);
        if (view == views.end()) return done(std::nullopt);
        view->second->commentElementAt(target.point, std::move(done));
    };
    hooks.addComment = [this](const VoiceCommentRecorder::Target& target, const std::string& text,
                              std::optional<CanvasComment::Element> element) {
        m_core->addComment(target.itemID, target.point, text, element);
    };
    hooks.showFailure = [this](const std::string& message) { showVoiceCommentFailure(message); };
    hooks.showRecording = [this](bool recording) {
        if (m_core->commentMode())
            showCanvasCursor(*this, recording ? CanvasCursor::recordingComment : CanvasCursor::comment);
    };
    m_voiceComments = std::make_unique<VoiceCommentRecorder>(std::move(hooks));
    m_core->onCommentModeExit = [this] { m_voiceComments->cancelAll(); };
    // Where this computer has no recogniser or no sound input, holding Ctrl
    // records nothing and shows nothing.
    SpeechAvailability::probe(
        queue, SpeechSource::fromEnvironment(),
        [available = m_voiceCommentsAvailable](Result<void> result) { *available = result.has_value(); });
}

void CanvasView::voiceCommentKey(const Glib::RefPtr<const Gdk::Event>& event) {
    bool pressed = event->get_event_type() == Gdk::Event::Type::KEY_PRESS;
    // The state is the one before this event: the key itself is added or taken away here.
    auto state = event->get_modifier_state();
    VoiceCommentModifiers modifiers{
        .control = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK,
        .shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK,
        .alt = (state & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK,
        .super = (state & Gdk::ModifierType::SUPER_MASK) == Gdk::ModifierType::SUPER_MASK,
    };
    if (applyModifierKey(event->get_keyval(), pressed, modifiers))
        m_voiceComments->modifiersChanged(modifiers);
    else if (pressed)
        m_voiceComments->keyPressed();
}

std::optional<VoiceCommentRecorder::Target> CanvasView::voiceCommentTarget() {
    if (!*m_voiceCommentsAvailable || !m_core->commentMode() || !m_pointer || !m_window) return std::nullopt;
    // Ctrl held while typing is a shortcut, never a recording.
    if (auto* focus = m_window->get_focus();
        focus && (dynamic_cast<Gtk::Text*>(focus) || dynamic_cast<Gtk::TextView*>(focus)))
        return std::nullopt;
    // The topmost item that takes a comment here; only that one is tried.
    CanvasFrameView* candidate = nullptr;
    std::optional<CanvasPoint> point;
    for (auto view = m_subviews.rbegin(); view != m_subviews.rend() && !point; ++view) {
        candidate = dynamic_cast<CanvasFrameView*>(*view);
        if (candidate && !candidate->isHidden()) point = candidate->commentPointAt(*m_pointer);
    }
    auto* widget = dynamic_cast<Gtk::Widget*>(candidate);
    if (!point || !widget) return std::nullopt;
    // Something laid over the item there (the comments card, a side panel) covers it.
    graphene_point_t inView = GRAPHENE_POINT_INIT(static_cast<float>(m_pointer->x),
                                                  static_cast<float>(get_height() - m_pointer->y));
    graphene_point_t inWindow;
    if (!gtk_widget_compute_point(gobj(), GTK_WIDGET(m_window->gobj()), &inView, &inWindow))
        return std::nullopt;
    auto* picked = m_window->pick(inWindow.x, inWindow.y);
    if (!picked || (picked != widget && !picked->is_ancestor(*widget))) return std::nullopt;
    return VoiceCommentRecorder::Target{candidate->itemID(), *point};
}

void CanvasView::showVoiceCommentFailure(const std::string& message) {
    // Only the window in front, with nothing else asking, shows it; elsewhere it is dropped.
    if (!m_window || !m_window->is_active()) return;
    if (m_voiceCommentAlert && m_voiceCommentAlert->get_visible()) return;
    // Kept until the next failure replaces it, so it never ends inside its own signal.
    m_voiceCommentAlert =
        std::make_unique<Gtk::MessageDialog>(*m_window, "Could not transcribe comment", false,
                                             Gtk::MessageType::WARNING, Gtk::ButtonsType::OK, true);
    m_voiceCommentAlert->set_secondary_text(message);
    m_voiceCommentAlert->signal_response().connect(
        [alert = m_voiceCommentAlert.get()](int) { alert->hide(); });
    m_voiceCommentAlert->show();
}

} // namespace morvex
