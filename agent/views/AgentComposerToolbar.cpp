/*
 * Builds the row of controls under the agent's draft and keeps it in step with the conversation,
 * the canvas selection and the agent setup. Observers of these three call update(), which reads
 * the current state afresh and sets each control from it, rebuilding a menu only when its source
 * changed. User actions go the other way, into the conversation or through the optional callbacks
 * in m_actions. Menu actions and file copies finish later, so they hold a weak pointer to m_alive
 * and check it before touching the toolbar.
 */
#include "agent/views/AgentComposerToolbar.h"

#include "agent/AgentAttachment.h"
#include "agent/AgentComposerOptions.h"
#include "agent/AgentPanelRules.h"
#include "agent/AgentSetup.h"
#include "agent/AgentThreadFilter.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorStyle.h"
#include "inspector/SymbolImage.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "speech/views/DictationButton.h"
#include "store/AppStore.h"

#include <giomm/file.h>
#include <giomm/listmodel.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/window.h>

namespace morvex {

namespace {

// Attachments finish after the chooser closes; their answer comes back on
// the application's loop, which outlives every toolbar.
MainQueue& toolbarQueue() {
    static GLibMainQueue queue;
    return queue;
}

// Goes through the C function, whose variable argument list ends with -1.
void setToolbarAccessibleText(Gtk::Widget& widget, GtkAccessibleProperty property, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), property, text.c_str(), -1);
}

// A flat menu item: the title, and a checkmark when it is the current one.
Gtk::Button* makeToolbarMenuItem(const std::string& title, bool checked, std::function<void()> action) {
    auto* item = Gtk::make_managed<Gtk::Button>();
    item->set_has_frame(false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    label->set_hexpand(true);
    row->append(*label);
    auto* check = makeSymbolImage("checkmark", 12);
    // Hidden through opacity instead of visibility, so the mark keeps its space and all rows of a
    // menu have the same layout.
    check->set_opacity(checked ? 1.0 : 0.0);
    check->set_visible(true);
    row->append(*check);
    item->set_child(*row);
    // The choice may rebuild the menu this item belongs to: it runs once the
    // click has finished with the item.
    item->signal_clicked().connect(
        [action = std::move(action)] { Glib::signal_idle().connect_once(action); });
    return item;
}

} // namespace

// The widgets and subscriptions of one toolbar. The handlers reach these members through the
// owner's m_controls, which is set only once this object is complete, so none of them may run
// during construction. The subscriptions are declared after the widgets and are therefore
// destroyed before them.
struct AgentComposerToolbar::Controls {
    Controls(AgentComposerToolbar& owner)
        : attach("Attach selected canvas item", "paperclip", [&owner] { owner.attachSelection(); }),
          files("Attach files", "doc.badge.plus", [&owner] { owner.chooseFiles(); }),
          dictation(DictationButton::Handlers{
              .deliver = [&owner](const std::string& text) { owner.appendDictation(text); },
              .messageChanged = [&owner] { owner.showDictationMessage(); },
          }) {}

    InspectorIconButton attach;
    InspectorIconButton files;
    Gtk::MenuButton provider;
    Gtk::Label providerTitle;
    Gtk::Popover providerPopover;
    Gtk::Box providerItems{Gtk::Orientation::VERTICAL, 0};
    Gtk::MenuButton options;
    Gtk::Box optionsFace{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Label optionsTitle;
    Gtk::Popover optionsPopover;
    Gtk::Box optionsItems{Gtk::Orientation::VERTICAL, 2};
    Gtk::Button models;
    Gtk::Label attachmentMessage;
    Gtk::Box spacer;
    Gtk::Label dictationMessage;
    DictationButton dictation;
    Gtk::Button send;
    Gtk::Button stop;
    // Holds the file chooser while it is open; the response handler moves it out again.
    Glib::RefPtr<Gtk::FileChooserNative> chooser;
    ObserverList<AgentConversation::Published>::Subscription conversationSubscription;
    AppStore::Subscription storeSubscription;
    ObserverList<AgentSetup::Published>::Subscription setupSubscription;
    // What the two menus were last built from, so an unrelated change does
    // not close a menu the person has open.
    std::optional<AgentProvider> builtProvider;
    std::optional<std::vector<AgentConversationConfiguration>> builtConfiguration;
};

// Appends the controls in the order they appear from left to right, then subscribes, and ends with
// update() to give everything its first state. Until that call the menus are empty and both Send
// and Stop are in the row.
AgentComposerToolbar::AgentComposerToolbar(AgentConversation& conversation, AppStore& store, Actions actions)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), m_conversation(conversation), m_store(store),
      m_actions(std::move(actions)), m_controls(std::make_unique<Controls>(*this)) {
    auto& c = *m_controls;
    set_valign(Gtk::Align::CENTER);
    add_css_class("agent-composer-toolbar");

    append(c.attach);
    append(c.files);

    c.provider.set_has_frame(false);
    // The composer is as wide as the sidebar: long names shorten rather than widen it.
    c.providerTitle.set_ellipsize(Pango::EllipsizeMode::END);
    c.provider.set_child(c.providerTitle);
    c.provider.set_tooltip_text("Choose an agent. Switching providers starts a new thread.");
    c.providerPopover.set_has_arrow(false);
    c.providerPopover.set_child(c.providerItems);
    c.provider.set_popover(c.providerPopover);
    append(c.provider);

    c.options.set_has_frame(false);
    auto* optionsSymbol = makeSymbolImage("slider.horizontal.3", 12);
    c.optionsFace.append(*optionsSymbol);
    c.optionsTitle.set_single_line_mode(true);
    c.optionsTitle.set_ellipsize(Pango::EllipsizeMode::END);
    c.optionsFace.append(c.optionsTitle);
    c.options.set_child(c.optionsFace);
    setToolbarAccessibleText(c.options, GTK_ACCESSIBLE_PROPERTY_LABEL, "Model and agent options");
    c.optionsPopover.set_has_arrow(false);
    c.optionsPopover.set_child(c.optionsItems);
    c.options.set_popover(c.optionsPopover);
    append(c.options);

    c.models.set_has_frame(false);
    auto* modelsFace = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    modelsFace->append(*makeSymbolImage("slider.horizontal.3", 12));
    auto* modelsLabel = Gtk::make_managed<Gtk::Label>("Models");
    modelsLabel->add_css_class(InspectorStyle::kLabelText);
    modelsFace->append(*modelsLabel);
    c.models.set_child(*modelsFace);
    c.models.set_tooltip_text("Connect to load available models");
    // Prepares a session without sending anything, so that the agent can report its options.
    c.models.signal_clicked().connect([this] { prepareSession(); });
    append(c.models);

    c.attachmentMessage.add_css_class(InspectorStyle::kWarningText);
    c.attachmentMessage.set_ellipsize(Pango::EllipsizeMode::END);
    c.attachmentMessage.set_max_width_chars(24);
    c.attachmentMessage.set_visible(false);
    append(c.attachmentMessage);

    // Takes up the free width, which pushes the dictation controls, Send and Stop to the far end.
    c.spacer.set_hexpand(true);
    append(c.spacer);

    c.dictationMessage.add_css_class(InspectorStyle::kLabelText);
    c.dictationMessage.set_ellipsize(Pango::EllipsizeMode::END);
    c.dictationMessage.set_max_width_chars(28);
    c.dictationMessage.set_visible(false);
    append(c.dictationMessage);
    append(c.dictation);

    c.send.set_icon_name("go-up-symbolic");
    c.send.add_css_class("suggested-action");
    c.send.set_tooltip_text("Send · Enter   New line · Shift+Enter");
    setToolbarAccessibleText(c.send, GTK_ACCESSIBLE_PROPERTY_LABEL, "Send");
    c.send.signal_clicked().connect([this] {
        // The callbacks in m_actions may be unset, and calling an empty std::function would throw.
        if (m_actions.send) m_actions.send();
    });
    append(c.send);

    c.stop.set_icon_name("media-playback-stop-symbolic");
    c.stop.set_tooltip_text("Stop the current turn");
    setToolbarAccessibleText(c.stop, GTK_ACCESSIBLE_PROPERTY_LABEL, "Stop");
    c.stop.signal_clicked().connect([this] { m_conversation.stop(); });
    append(c.stop);

    // Ctrl+Enter sends wherever focus is in the window, as long as sending is allowed.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::GLOBAL);
    shortcuts->add_shortcut(
        Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Return, Gdk::ModifierType::CONTROL_MASK),
                              Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                  // Goes through its own check, because the shortcut also fires
                                  // while the Send button is hidden or insensitive.
                                  sendFromShortcut();
                                  // Reports the key as handled even when nothing was sent, so
                                  // Ctrl+Enter does not go on to another handler.
                                  return true;
                              })));
    add_controller(shortcuts);

    c.conversationSubscription = m_conversation.observe([this](AgentConversation::Published field) {
        using P = AgentConversation::Published;
        // A dictation belongs to the thread it was started in.
        if (field == P::threadID) m_controls->dictation.cancelDictation();
        // The fields that update() or the send check depend on. Changes to other fields leave the
        // toolbar alone.
        if (field == P::busy || field == P::stopping || field == P::configuration || field == P::provider ||
            field == P::threadID || field == P::draft || field == P::historyLoading)
            update();
    });
    // The selection decides whether the attach button is enabled.
    c.storeSubscription = m_store.observe([this](AppStore::Published field) {
        if (field == AppStore::Published::selectedItemID) update();
    });
    // The setup status of the current agent helps decide whether the Models button shows.
    c.setupSubscription = AgentSetup::shared().observe([this](AgentSetup::Published field) {
        if (field == AgentSetup::Published::statuses) update();
    });
    update();
}

AgentComposerToolbar::~AgentComposerToolbar() {
    *m_alive = false;
}

// Combines the conversation's provider with the stored preference through AgentPanelRules. Code in
// this toolbar asks here rather than the conversation, so menu, status and session preparation
// agree on one answer.
AgentProvider AgentComposerToolbar::provider() const {
    return AgentPanelRules::provider(m_conversation.provider(), Defaults::shared().string(std::string(
                                                                    AgentPanelRules::kPreferredProviderKey)));
}

std::string
AgentComposerToolbar::configurationTitle(const std::vector<AgentConversationConfiguration>& configuration) {
    return AgentComposerOptions::configurationTitle(configuration);
}

// Sending needs a canSend callback that says yes and no dictation in progress; without the
// callback the button stays insensitive. Kept apart from update() so that a dictation change can
// refresh the button alone.
void AgentComposerToolbar::refreshSendState() {
    m_controls->send.set_sensitive(!dictating() && m_actions.canSend && m_actions.canSend());
}

bool AgentComposerToolbar::dictating() const {
    return m_controls->dictation.dictating();
}

DictationButton& AgentComposerToolbar::dictationButton() {
    return m_controls->dictation;
}

void AgentComposerToolbar::appendDictation(const std::string& text) {
    auto draft = m_conversation.draft();
    // A space joins the dictated words to existing text: "Fix" and "the title" become "Fix the
    // title". An empty draft takes the words as they are.
    m_conversation.setDraft(draft.empty() ? text : draft + " " + text);
    if (m_actions.focusDraft) m_actions.focusDraft();
}

void AgentComposerToolbar::showDictationMessage() {
    auto& c = *m_controls;
    const auto& message = c.dictation.dictationMessage();
    c.dictationMessage.set_text(message.value_or(""));
    // The label is cut short at its maximum width, so the tooltip carries the full message.
    c.dictationMessage.set_tooltip_text(message.value_or(""));
    c.dictationMessage.set_visible(message.has_value());
    // The same label shows failures and ordinary messages, so the warning style has to be taken
    // off again as well as put on.
    if (c.dictation.messageIsFailure())
        c.dictationMessage.add_css_class(InspectorStyle::kWarningText);
    else
        c.dictationMessage.remove_css_class(InspectorStyle::kWarningText);
    // Dictating blocks sending, so the button is checked again whenever the dictation reports a
    // change.
    refreshSendState();
}

// Sets every control from the current state rather than from what changed, so it can be called at
// any time and repeatedly. Anything new that it reads needs its field added to the observers in
// the constructor, or the toolbar will show old values.
void AgentComposerToolbar::update() {
    auto& c = *m_controls;
    const bool busy = m_conversation.busy();
    const auto& configuration = m_conversation.configuration();
    const auto current = provider();

    c.attach.setEnabled(m_store.selectedItem().has_value());
    // Attached files are copied into a folder derived from the history location, so without one
    // there is nowhere to put them.
    c.files.setEnabled(m_conversation.historyURL().has_value());

    // builtProvider starts empty, which differs from any provider, so the first update builds the
    // menu.
    if (c.builtProvider != current) rebuildProviderMenu();
    // The provider and the options cannot be changed while a turn runs.
    c.provider.set_sensitive(!busy);

    // An unset builtConfiguration differs even from an empty list, so this too runs on the first
    // update.
    if (c.builtConfiguration != configuration) rebuildOptionsMenu();
    c.options.set_visible(!configuration.empty());
    c.options.set_sensitive(!busy);
    const auto title = configurationTitle(configuration);
    c.optionsTitle.set_text(title);
    // The title on the button may be shortened to fit; the tooltip and the accessible description
    // keep it whole.
    c.options.set_tooltip_text(title);
    setToolbarAccessibleText(c.options, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, title);

    const auto status = AgentPanelRules::status(AgentSetup::shared().statuses(), current);
    c.models.set_visible(AgentComposerOptions::showsModelsButton(status, !configuration.empty(), busy));

    // Send and Stop take turns: exactly one of them is visible. Stop stays visible but insensitive
    // once stopping has begun, so it cannot be pressed twice.
    c.send.set_visible(!busy);
    c.stop.set_visible(busy);
    c.stop.set_sensitive(!m_conversation.stopping());
    refreshSendState();
}

// Records the provider the menu is built for, then replaces all items. The checkmark is fixed when
// an item is made, so a new choice needs a rebuild.
void AgentComposerToolbar::rebuildProviderMenu() {
    auto& c = *m_controls;
    const auto current = provider();
    c.builtProvider = current;
    c.providerTitle.set_text(std::string(displayName(current)));
    // Asks for the first child again each time, since removing a child invalidates any position in
    // the list.
    while (auto* child = c.providerItems.get_first_child())
        c.providerItems.remove(*child);
    for (auto choice : kAllAgentProviders)
        c.providerItems.append(*makeToolbarMenuItem(std::string(displayName(choice)), choice == current,
                                                    [this, alive = std::weak_ptr<bool>(m_alive), choice] {
                                                        // The action runs from an idle callback after the
                                                        // click, and the toolbar may have gone by then;
                                                        // `this` must not be used before the check.
                                                        if (alive.expired()) return;
                                                        // Closed before the choice is applied, because
                                                        // chooseProvider() ends in update(), which may
                                                        // rebuild this very menu.
                                                        m_controls->providerPopover.popdown();
                                                        chooseProvider(choice);
                                                    }));
}

void AgentComposerToolbar::rebuildOptionsMenu() {
    auto& c = *m_controls;
    // A copy, kept in builtConfiguration as well, so later updates compare against what the menu
    // really shows.
    const auto configuration = m_conversation.configuration();
    c.builtConfiguration = configuration;
    while (auto* child = c.optionsItems.get_first_child())
        c.optionsItems.remove(*child);
    // Each configuration becomes a heading followed by its choices, with the checkmark on the
    // choice whose id equals the current value.
    for (const auto& group : configuration) {
        auto* heading = Gtk::make_managed<Gtk::Label>(group.name);
        heading->set_xalign(0);
        heading->add_css_class(InspectorStyle::kLabelText);
        heading->set_margin_top(4);
        c.optionsItems.append(*heading);
        for (const auto& option : group.options)
            c.optionsItems.append(
                *makeToolbarMenuItem(option.title, option.id == group.value,
                                     [this, alive = std::weak_ptr<bool>(m_alive), group, id = option.id] {
                                         // `group` is captured as a copy, so the action stays
                                         // valid after this function returns and after the
                                         // conversation replaces its configuration.
                                         if (alive.expired()) return;
                                         m_controls->optionsPopover.popdown();
                                         chooseOption(group, id);
                                     }));
    }
}

void AgentComposerToolbar::attachSelection() {
    auto item = m_store.selectedItem();
    // The button is disabled without a selection, but that state may lag behind the store, so it
    // is checked again here.
    if (!item) return;
    if (m_actions.setAttachment) m_actions.setAttachment(AgentCanvasSelection{item->id, item->title});
    if (m_actions.focusDraft) m_actions.focusDraft();
}

void AgentComposerToolbar::chooseFiles() {
    auto& c = *m_controls;
    c.chooser =
        Gtk::FileChooserNative::create("Attach files", Gtk::FileChooser::Action::OPEN, "Attach", "Cancel");
    // Outside a window the cast gives null and the chooser opens without a parent.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) c.chooser->set_transient_for(*window);
    c.chooser->set_modal(true);
    c.chooser->set_select_multiple(true);
    c.chooser->signal_response().connect([this](int response) {
        // Moving the reference into a local keeps the chooser alive until this handler returns and
        // frees the member for the next one. This happens before the response is examined, so
        // cancelling releases it too.
        auto chooser = std::move(m_controls->chooser);
        if (response != GTK_RESPONSE_ACCEPT || !chooser) return;
        std::vector<std::filesystem::path> files;
        auto chosen = chooser->get_files();
        // The model may be missing, and entries without a local path, such as some remote files,
        // are skipped because the copy works on file system paths.
        for (guint i = 0; chosen && i < chosen->get_n_items(); ++i)
            if (auto file = std::dynamic_pointer_cast<Gio::File>(chosen->get_object(i));
                file && !file->get_path().empty())
                files.emplace_back(file->get_path());
        attachFiles(std::move(files));
    });
    c.chooser->show();
}

// Copies the files in the background and then adds one line per copy to the draft. Nothing happens
// without a history location or without files.
void AgentComposerToolbar::attachFiles(std::vector<std::filesystem::path> files) {
    auto historyURL = m_conversation.historyURL();
    if (!historyURL || files.empty()) return;
    // The limit applies to the whole choice: with one file too many, none is attached and the
    // message says why.
    if (files.size() > AgentAttachment::kCountLimit) {
        setAttachmentMessage("Attach at most " + std::to_string(AgentAttachment::kCountLimit) +
                             " files at a time.");
        return;
    }
    // Remembered now, because the person may switch threads before the copies are done. It picks
    // the target folder and is compared again when the answer arrives.
    const auto thread = m_conversation.threadID();
    AgentAttachment::copyInBackground(
        toolbarQueue(), std::move(files), AgentAttachment::folder(*historyURL, thread),
        [this, alive = std::weak_ptr<bool>(m_alive), thread](std::vector<Result<AgentAttachment>> copies) {
            // Checked before the thread comparison, which already needs the toolbar.
            if (alive.expired()) return;
            // Copies made for a thread that is no longer on screen stay with it.
            if (m_conversation.threadID() != thread) return;
            std::string lines;
            std::optional<std::string> failure;
            // One failed copy does not stop the others. If the second of three fails, the first
            // and third add their lines and the second's error becomes the message; with several
            // failures the first is the one shown.
            for (const auto& copy : copies) {
                if (!copy) {
                    if (!failure) failure = copy.error().message;
                    continue;
                }
                lines += (lines.empty() ? "" : "\n") + copy->promptLine();
            }
            // Without a failure this passes nullopt, which clears a message left from an earlier
            // attempt.
            setAttachmentMessage(failure);
            if (lines.empty()) return;
            // Read only now, so text typed while the copies ran is kept and the new lines go below
            // it.
            auto draft = m_conversation.draft();
            m_conversation.setDraft(draft.empty() ? lines : draft + "\n" + lines);
            if (m_actions.focusDraft) m_actions.focusDraft();
        });
}

// An empty optional hides the label, so it takes no room in the row.
void AgentComposerToolbar::setAttachmentMessage(std::optional<std::string> message) {
    m_attachmentMessage = std::move(message);
    auto& label = m_controls->attachmentMessage;
    label.set_text(m_attachmentMessage.value_or(""));
    label.set_tooltip_text(m_attachmentMessage.value_or(""));
    label.set_visible(m_attachmentMessage.has_value());
}

// Starts a new thread for the chosen agent. The order matters: the old thread is saved before it
// is cleared, and the preference is stored before the final update(). Choosing the current
// provider again leaves the thread as it is.
void AgentComposerToolbar::chooseProvider(AgentProvider chosen) {
    if (chosen == provider()) return;
    // Taken before the thread is cleared and put back afterwards, so the unsent text moves to the
    // new thread.
    auto draft = m_conversation.draft();
    m_conversation.saveThread();
    m_conversation.clearThread();
    // A canvas item attached to the old thread is dropped, unlike the draft.
    if (m_actions.setAttachment) m_actions.setAttachment(std::nullopt);
    if (m_actions.focusDraft) m_actions.focusDraft();
    m_conversation.setDraft(std::move(draft));
    (void)Defaults::shared().set(std::string(AgentPanelRules::kPreferredProviderKey),
                                 std::string(displayName(chosen)));
    // Called directly because storing the preference is not a conversation change, while
    // provider() reads that preference.
    update();
}

void AgentComposerToolbar::chooseOption(const AgentConversationConfiguration& configuration,
                                        const std::string& value) {
    m_conversation.setConfiguration(configuration, value);
}

void AgentComposerToolbar::prepareSession() {
    // Uses the temporary folder when the store has no project root, so a session can be prepared
    // without a project.
    m_conversation.prepare(provider(),
                           m_store.agentProjectRoot().value_or(AgentThreadFilter::temporaryFolder()),
                           m_store.agentConnectionPrompt());
}

void AgentComposerToolbar::sendFromShortcut() {
    // Repeats the conditions behind the visible, enabled Send button. canSend is tested for being
    // set before it is called, and the call comes after the cheaper checks for a running turn and
    // a dictation.
    if (m_conversation.busy() || dictating() || !m_actions.canSend || !m_actions.canSend() || !m_actions.send)
        return;
    m_actions.send();
}

} // namespace morvex
