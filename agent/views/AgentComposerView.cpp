/*
 * Lays out the foot of the agent panel and moves text between the editor and the conversation,
 * which holds the draft. Typing reaches setDraft() through the buffer's changed handler; a draft
 * changed elsewhere comes back through update(), which also refreshes the approval card, chip and
 * status line. Return in the editor and the toolbar's send action both end in send(), which checks
 * canSend() first. The conversation and store are held as plain references, so they must outlive
 * the view.
 */
#include "agent/views/AgentComposerView.h"

#include "agent/AgentPanelRules.h"
#include "agent/AgentSetup.h"
#include "agent/views/AgentComposerToolbar.h"
#include "agent/views/AgentPermissionCardView.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"
#include "store/AppStore.h"

#include <glib.h>
#include <gtkmm/eventcontrollerkey.h>

namespace morvex {
namespace {

constexpr int kEditorMinimumLines = 2;
constexpr int kEditorMaximumLines = 8;

} // namespace

// Ends with update(), which uses the toolbar and so must come after it is created.
// `panel.provider` must be set, since it is called without a check; the other three callbacks may
// be empty.
AgentComposerView::AgentComposerView(AgentConversation& conversation, AppStore& store, Panel panel)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_conversation(conversation), m_store(store),
      m_panel(std::move(panel)) {
    add_css_class("agent-composer");

    append(m_approvalSlot);

    auto* resolutionRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    resolutionRow->append(*makeSymbolImage("bubble.left.and.text.bubble.right", 11));
    resolutionRow->append(m_resolutionLabel);
    m_resolution.set_child(*resolutionRow);
    m_resolution.add_css_class("agent-link-button");
    m_resolution.set_halign(Gtk::Align::START);
    m_resolution.set_tooltip_text("Prepare an editable draft");
    m_resolution.signal_clicked().connect([this] { m_store.draftCommentResolution(std::nullopt); });
    append(m_resolution);

    m_input.set_margin(0);
    m_input.add_css_class("agent-input-surface");
    applyInspectorSurface(m_input, true);
    m_chipTitle.set_ellipsize(Pango::EllipsizeMode::END);
    m_chipTitle.set_hexpand(true);
    m_chipTitle.set_xalign(0);
    m_chip.add_css_class(InspectorStyle::kLabelText);
    m_chip.append(*makeSymbolImage("scope", 11));
    m_chip.append(m_chipTitle);
    m_chip.append(*Gtk::make_managed<InspectorIconButton>("Remove selection", "xmark",
                                                          [this] { setAttachment(std::nullopt); }));
    m_input.append(m_chip);

    m_editor.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_editor.add_css_class("agent-draft-editor");
    m_editor.set_left_margin(5);
    m_editor.set_right_margin(5);
    m_editor.set_top_margin(2);
    m_editor.set_bottom_margin(2);
    m_editor.set_accepts_tab(false);
    // Long lines wrap, so only vertical scrolling is needed. With its natural height propagated,
    // the scroller grows with the text between the limits from updateEditorHeight().
    m_editorScroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_editorScroller.set_propagate_natural_height(true);
    m_editorScroller.set_child(m_editor);
    m_placeholder.add_css_class("agent-placeholder");
    m_placeholder.set_halign(Gtk::Align::START);
    m_placeholder.set_valign(Gtk::Align::START);
    m_placeholder.set_margin_start(5);
    m_placeholder.set_margin_top(2);
    m_placeholder.set_can_target(false);
    m_editorOverlay.set_child(m_editorScroller);
    m_editorOverlay.add_overlay(m_placeholder);
    m_input.append(m_editorOverlay);
    // The line height depends on the font the style gives the editor, so it is measured on mapping
    // and not during construction.
    m_editor.signal_map().connect([this] { updateEditorHeight(); });

    m_editor.get_buffer()->signal_changed().connect([this] {
        // Comes before the guard, so the placeholder also follows drafts applied from the
        // conversation.
        m_placeholder.set_visible(m_editor.get_buffer()->size() == 0);
        if (m_applyingDraft) return;
        m_conversation.setDraft(m_editor.get_buffer()->get_text());
    });
    // Return is taken before the editor sees it, so it never breaks the line;
    // with Shift or Alt the editor gets it and does.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return false;
            auto breaking = Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::ALT_MASK;
            // Other modifiers are not looked at, so Ctrl-Return sends too.
            if ((state & breaking) != Gdk::ModifierType{}) return false;
            send();
            // Counts as handled even when send() declines, so a Return that cannot send adds no
            // line break either.
            return true;
        },
        false);
    m_editor.add_controller(keys);

    m_toolbarRow.add_css_class("agent-toolbar-row");
    m_toolbar = Gtk::make_managed<AgentComposerToolbar>(
        m_conversation, m_store,
        AgentComposerToolbar::Actions{
            .send = [this] { send(); },
            .canSend = [this] { return canSend(); },
            .focusDraft = [this] { focusDraft(); },
            .setAttachment =
                [this](std::optional<AgentCanvasSelection> item) { setAttachment(std::move(item)); },
        });
    m_toolbar->set_hexpand(true);
    m_toolbarRow.append(*m_toolbar);
    m_input.append(m_toolbarRow);
    append(m_input);

    auto* statusRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    statusRow->append(*makeSymbolImage("info.circle", 11));
    statusRow->append(m_setupStatusText);
    m_setupStatus.set_child(*statusRow);
    m_setupStatus.add_css_class("agent-plain-button");
    m_setupStatus.add_css_class(InspectorStyle::kLabelText);
    m_setupStatus.add_css_class("agent-small");
    m_setupStatus.set_halign(Gtk::Align::START);
    m_setupStatus.signal_clicked().connect([this] {
        if (m_panel.toggleSetup) m_panel.toggleSetup();
    });
    append(m_setupStatus);

    update();
}

AgentComposerView::~AgentComposerView() = default;

void AgentComposerView::update() {
    updateApproval();
    updateDraftFromConversation();
    updateAttachment();
    updateStatus();
    auto resolution = m_store.commentResolution();
    // The offer goes away once the draft contains the prompt word for word, and can return if that
    // passage is edited. An empty prompt is found at position 0 of any draft, so it is not
    // offered.
    bool offersResolution =
        resolution && m_conversation.draft().find(resolution->prompt) == std::string::npos;
    m_resolution.set_visible(offersResolution);
    if (offersResolution) m_resolutionLabel.set_text(resolution->label);
    auto provider = m_panel.provider();
    m_placeholder.set_text(AgentPanelRules::placeholder(provider));
    m_placeholder.set_visible(m_conversation.draft().empty());
    // The placeholder is a separate label, so the editor gets the same text as its own accessible
    // name; -1 ends the property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_editor.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   AgentPanelRules::placeholder(provider).c_str(), -1);
    m_toolbar->refreshSendState();
}

// Shows a card for the first waiting approval only; the next gets its card on an update after the
// first has left the list. A card whose approval is still in front is kept, so repeated updates
// don't replace buttons in use.
void AgentComposerView::updateApproval() {
    const auto& approvals = m_conversation.approvals();
    if (!approvals.empty() && m_card && m_card->approval() == approvals.front()) return;
    if (m_card) {
        // The slot's child is the surface around the card, so that is removed and the managed card
        // goes with it; the pointer must not outlast it.
        m_approvalSlot.remove(*m_approvalSlot.get_first_child());
        m_card = nullptr;
    }
    m_approvalSlot.set_visible(!approvals.empty());
    if (approvals.empty()) return;
    // The callback holds the conversation weakly, so an answer given after it is gone is dropped.
    // Locking succeeds only while a shared_ptr owns the conversation.
    m_card = Gtk::make_managed<AgentPermissionCardView>(
        approvals.front(),
        [conversation = m_conversation.weak_from_this()](const auto& approval, const auto& option) {
            if (auto alive = conversation.lock()) alive->decide(approval, option);
        });
    auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    applyInspectorSurface(*surface, true);
    surface->append(*m_card);
    m_approvalSlot.append(*surface);
}

void AgentComposerView::updateDraftFromConversation() {
    auto buffer = m_editor.get_buffer();
    // Equal text is left alone, because set_text() would disturb the cursor while the user types.
    if (buffer->get_text().raw() == m_conversation.draft()) return;
    // set_text() deletes the old text before inserting the new, and the changed handler can run
    // for each step. Without the flag it would store the emptied buffer as the draft.
    m_applyingDraft = true;
    buffer->set_text(m_conversation.draft());
    m_applyingDraft = false;
}

// Derives the scroller's limits from the height of one line in the editor's font. With 18-pixel
// lines and margins of 2 + 2, the minimum is 18 * 2 + 4 = 40 pixels and the maximum 18 * 8 + 4 =
// 148; longer drafts scroll.
void AgentComposerView::updateEditorHeight() {
    auto layout = m_editor.create_pango_layout("X");
    int width = 0, lineHeight = 0;
    layout->get_pixel_size(width, lineHeight);
    auto insets = m_editor.get_top_margin() + m_editor.get_bottom_margin();
    m_editorScroller.set_min_content_height(lineHeight * kEditorMinimumLines + insets);
    m_editorScroller.set_max_content_height(lineHeight * kEditorMaximumLines + insets);
}

void AgentComposerView::updateAttachment() {
    m_chip.set_visible(m_attachment.has_value());
    if (m_attachment) m_chipTitle.set_text(m_attachment->title);
}

void AgentComposerView::updateStatus() {
    std::optional<std::string> text;
    auto provider = m_panel.provider();
    // A conversation that has a configuration shows no status line. Otherwise a provider without a
    // recorded status is passed on as nullopt, and AgentPanelRules decides whether there is
    // anything to say.
    if (m_conversation.configuration().empty()) {
        const auto& statuses = AgentSetup::shared().statuses();
        auto found = statuses.find(provider);
        text = AgentPanelRules::setupStatusText(found == statuses.end() ? std::nullopt
                                                                        : std::optional(found->second));
    }
    m_setupStatus.set_visible(text.has_value());
    if (!text) return;
    m_setupStatusText.set_text(*text);
    m_setupStatus.set_tooltip_text("Manage " + std::string(displayName(provider)) + " connection");
}

// An unset dictating or choosingProject callback counts as false, so it does not hold back
// sending.
bool AgentComposerView::canSend() const {
    return AgentPanelRules::canSend(
        {
            .historyLoading = m_conversation.historyLoading(),
            .busy = m_conversation.busy(),
            .dictating = m_panel.dictating && m_panel.dictating(),
            .choosingProject = m_panel.choosingProject && m_panel.choosingProject(),
        },
        m_conversation.draft());
}

void AgentComposerView::send() {
    if (!canSend()) return;
    // With no project root, the system's temporary directory is passed instead.
    auto directory = m_store.agentProjectRoot().value_or(g_get_tmp_dir());
    // A copy: sending empties the conversation's draft while it reads the text.
    auto text = m_conversation.draft();
    m_conversation.send(text, m_panel.provider(), directory, m_store.agentConnectionPrompt(), m_attachment);
    // Cleared only after the send call has been given it, so the next message starts without an
    // attachment.
    setAttachment(std::nullopt);
}

void AgentComposerView::focusDraft() {
    m_editor.grab_focus();
}

void AgentComposerView::setAttachment(std::optional<AgentCanvasSelection> attachment) {
    m_attachment = std::move(attachment);
    updateAttachment();
}

} // namespace morvex
