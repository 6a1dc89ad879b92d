/*
 * Assembles the agent panel and keeps it in step with the conversation, the setup, the store and
 * the terminal session. The constructor builds the parts in an order that later ones depend on,
 * then subscribes to those four sources. Their notifications lead to scheduleUpdate(), which
 * merges them into one idle call of update(), and that rereads the state and pushes it into the
 * header, the bar and the views. User actions run the other way, through buttons and callbacks
 * given to the child views. Timers and the window signal capture the panel, so the destructor
 * disconnects them.
 */
#include "agent/views/AgentPanelView.h"

#include "agent/AgentPanelRules.h"
#include "agent/views/AgentComposerView.h"
#include "agent/views/AgentContextBar.h"
#include "agent/views/AgentProjectConnectionView.h"
#include "agent/views/AgentProviderSetupRow.h"
#include "agent/views/AgentTerminalView.h"
#include "agent/views/AgentThreadHistoryView.h"
#include "agent/views/AgentTranscriptView.h"
#include "inspector/InspectorActionButton.h"
#include "inspector/InspectorIconButton.h"
#include "inspector/InspectorPanel.h"
#include "inspector/InspectorSection.h"
#include "inspector/InspectorStyle.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/ViewUpdatePriority.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

namespace morvex {
namespace {

// The sheet is added for the whole display, so a rule here reaches any widget that carries the
// class, not just those inside this panel.
constexpr const char* kAgentPanelStyleSheet = R"(
.agent-transcript { font-size: 13px; }
.agent-composer { font-size: 12px; padding: 14px; box-shadow: inset 0 1px rgba(255, 255, 255, 0.075); }
.agent-context-bar { font-size: 11px; padding: 8px 14px; box-shadow: inset 0 -1px rgba(255, 255, 255, 0.075); }
.agent-prompt-bubble { background-color: rgba(255, 255, 255, 0.055); border-radius: 12px; padding: 8px; }
.agent-monospace { font-family: monospace; font-size: 11px; }
.agent-markdown-heading { font-size: 14px; font-weight: 600; }
.agent-empty-title { font-size: 18px; font-weight: 600; }
.agent-semibold { font-weight: 600; }
.agent-medium { font-weight: 500; }
.agent-small, .agent-caption { font-size: 11px; }
.agent-activity-title { font-size: 11px; font-weight: 500; }
.agent-turn-separated { box-shadow: inset 0 -1px rgba(255, 255, 255, 0.075); padding-bottom: 8px; }
button.agent-plain-button, button.agent-link-button {
  padding: 0; margin: 0; min-height: 0; border: none; background: none; box-shadow: none; color: inherit;
}
button.agent-link-button { color: rgb(98, 160, 234); }
.agent-input-surface { padding: 8px; }
.agent-draft-editor, .agent-draft-editor > text { background: none; font-size: 13px; }
.agent-placeholder { color: rgba(255, 255, 255, 0.3); font-size: 13px; }
)";

// The static flag makes this a one-time step for the process: a second panel returns at once
// instead of adding the same provider again. The priority is one above the application level, so
// these rules win over those of providers added at that level.
void installAgentPanelStyle() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    InspectorStyle::install();
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kAgentPanelStyleSheet);
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The copy-connection button of the empty conversation and of the setup
// popover; each shows the panel's one "Copied" moment.
class AgentCopyConnectionButton : public InspectorActionButton {
  public:
    explicit AgentCopyConnectionButton(std::function<void()> copy)
        : InspectorActionButton("Copy MCP connection prompt", std::move(copy)) {
        set_tooltip_text("Copy a prompt for connecting an external agent to this canvas");
    }
    void showCopied(bool copied) { setTitle(copied ? "Copied" : "Copy MCP connection prompt"); }
    // Kept in the button because the observer captures the button's pointer, so the two should
    // last equally long.
    ObserverList<>::Subscription copiedChanged;
};

} // namespace

// The order of construction matters. The header comes first because both popovers are parented to
// its buttons, and the project view comes before the context bar, whose callbacks read it. The
// shell button is made in buildSetupPopover(), so update() can run only after that.
AgentPanelView::AgentPanelView(AppStore& store, std::shared_ptr<AgentConversation> conversation)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), m_store(store), m_conversation(std::move(conversation)),
      m_setup(AgentSetup::shared()) {
    installAgentPanelStyle();
    add_css_class("agent-panel");
    add_css_class("sidebar-panel");
    add_css_class(InspectorStyle::kDarkScheme);
    set_vexpand(true);

    buildHeader();
    append(m_header);

    // Created here but not yet placed: buildSetupPopover() puts it into the popover's project
    // section. Until then it has no parent, yet the context bar can already be given callbacks
    // that use it.
    m_project = Gtk::make_managed<AgentProjectConnectionView>(
        m_store, *m_conversation,
        AgentProjectConnectionView::Actions{.changed = [this] { scheduleUpdate(); }});
    m_contextBar = Gtk::make_managed<AgentContextBar>(AgentContextBar::Project{
        .label = [this] { return m_project->projectLabel(); },
        .path = [this] { return m_project->effectiveProjectPath(); },
        .choosing = [this] { return m_project->choosingProject(); },
        .choose = [this] { m_project->chooseProject(); },
    });
    append(*m_contextBar);

    // The callbacks read m_composer when they are called, not when they are made, which lets the
    // transcript be built before the composer. The two that use the composer must not run before
    // it is assigned below.
    m_transcript = Gtk::make_managed<AgentTranscriptView>(
        *m_conversation, m_store,
        AgentTranscriptView::Panel{
            .provider = [this] { return provider(); },
            .projectMessage = [this]() -> std::optional<std::string> { return m_project->projectMessage(); },
            .setAttachment =
                [this](std::optional<AgentCanvasSelection> item) { m_composer->setAttachment(item); },
            .focusComposer = [this] { m_composer->focusDraft(); },
            .makeCopyConnectionButton = [this]() -> Gtk::Widget& { return makeCopyConnectionButton(); },
        });
    m_content.set_vexpand(true);
    m_content.append(*m_transcript);
    append(m_content);

    // m_composer stays null until this call returns, so the dictating callback tests it first and
    // answers false if it is asked while the composer is still being constructed.
    m_composer = Gtk::make_managed<AgentComposerView>(
        *m_conversation, m_store,
        AgentComposerView::Panel{
            .provider = [this] { return provider(); },
            .choosingProject = [this] { return m_project->choosingProject(); },
            .dictating =
                [this] { return m_composer && m_composer->toolbar() && m_composer->toolbar()->dictating(); },
            .toggleSetup =
                [this] {
                    if (m_setupPopover.get_visible())
                        m_setupPopover.popdown();
                    else
                        m_setupPopover.popup();
                },
        });
    append(*m_composer);

    buildSetupPopover();
    buildHistoryPopover();

    // An attached item belongs to the thread it was chosen for, so a change of thread drops it at
    // once. Whatever field was published, the visible parts follow in the scheduled update.
    m_conversationChanged = m_conversation->observe([this](AgentConversation::Published field) {
        if (field == AgentConversation::Published::threadID && m_composer)
            m_composer->setAttachment(std::nullopt);
        scheduleUpdate();
    });
    m_setupChanged = m_setup.observe([this](AgentSetup::Published) { scheduleUpdate(); });
    m_storeChanged = m_store.observe([this](AppStore::Published) { scheduleUpdate(); });
    m_terminalChanged = m_store.terminalSession().observeView([this] { scheduleUpdate(); });

    // Provider sign-ins happen in other programs; coming back to the window
    // is when they may have changed.
    signal_map().connect([this] {
        // A widget can be mapped more than once, and under a different window, so the earlier
        // connection is dropped before the current root is looked up. Otherwise the handlers would
        // add up and refresh several times.
        m_windowActive.disconnect();
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            m_windowActive = window->property_is_active().signal_changed().connect([this, window] {
                // The property changes both on gaining and on losing focus; only the gain asks for
                // a refresh.
                if (window->is_active()) m_setup.refresh();
            });
    });

    // m_documentID starts empty, so the current document's ID counts as a change here and the
    // conversation is attached to it before the first update reads its title.
    documentMayHaveChanged();
    m_setup.refresh();
    update();
}

// The idle, timer and window callbacks all capture this and must not fire after it is gone. The
// popovers were attached with set_parent() rather than appended to a container, so they have to be
// unparented by hand before their members are destroyed.
AgentPanelView::~AgentPanelView() {
    m_pendingUpdate.disconnect();
    m_copiedReset.disconnect();
    m_windowActive.disconnect();
    m_setupPopover.unparent();
    m_historyPopover.unparent();
}

// The stored preference is read on each call, so a change to it counts from the next call on
// without a notification.
AgentProvider AgentPanelView::provider() const {
    return AgentPanelRules::provider(
        m_conversation->provider(),
        Defaults::shared().string(std::string(AgentPanelRules::kPreferredProviderKey)));
}

// Creates the buttons that the popovers later attach to. All four stay in the header for good;
// update() shows either the history and new thread buttons or the return button, depending on the
// mode.
void AgentPanelView::buildHeader() {
    m_historyButton =
        Gtk::make_managed<InspectorIconButton>("Recent threads", "clock.arrow.circlepath", [this] {
            if (m_historyPopover.get_visible())
                m_historyPopover.popdown();
            else
                m_historyPopover.popup();
        });
    m_newThreadButton = Gtk::make_managed<InspectorIconButton>("New thread", "square.and.pencil",
                                                               [this] { startNewThread(); });
    m_setupButton = Gtk::make_managed<InspectorIconButton>("Agent setup", "gearshape", [this] {
        if (m_setupPopover.get_visible())
            m_setupPopover.popdown();
        else
            m_setupPopover.popup();
    });
    m_header.actions().append(*m_historyButton);
    m_header.actions().append(*m_newThreadButton);
    m_returnButton = Gtk::make_managed<InspectorIconButton>("Return to conversation", "bubble.left",
                                                            [this] { setShowingShell(false); });
    m_header.actions().append(*m_returnButton);
    m_header.actions().append(*m_setupButton);

    auto shortcuts = Gtk::ShortcutController::create();
    // With the managed scope the shortcut belongs to the nearest shortcut manager above the panel,
    // normally the window, so the focus need not be inside the panel.
    shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcuts->add_shortcut(
        Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("<Control><Shift>n"),
                              Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                  // Returning false leaves the key press unhandled, so it can go
                                  // on to other handlers while a turn is running.
                                  if (m_conversation->busy()) return false;
                                  startNewThread();
                                  return true;
                              })));
    add_controller(shortcuts);
}

// Needs m_setupButton as the popover's parent and m_project as content, so it runs after both
// exist. It also makes m_shellButton, whose title update() sets without a null check.
void AgentPanelView::buildSetupPopover() {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content->set_size_request(300, -1);
    content->add_css_class(InspectorStyle::kDarkScheme);
    auto* header = Gtk::make_managed<InspectorHeader>("Connect an agent", "bubble.left");
    header->actions().append(*Gtk::make_managed<InspectorIconButton>(
        "Refresh account status", "arrow.clockwise", [this] { m_setup.refresh(); }));
    content->append(*header);

    auto* providers =
        Gtk::make_managed<InspectorSection>("Providers", true, std::nullopt, std::nullopt,
                                            "Agents run on this computer using your own provider account.");
    for (auto each : {AgentProvider::codex, AgentProvider::claude})
        providers->content().append(*Gtk::make_managed<AgentProviderSetupRow>(m_setup, each));
    auto* settings = Gtk::make_managed<Gtk::Button>("Manage agents in Settings\u2026");
    settings->add_css_class("agent-link-button");
    settings->set_halign(Gtk::Align::START);
    // The tab is stored before the settings action is activated, so the choice is already in place
    // when the action runs.
    settings->signal_clicked().connect([this] {
        (void)Defaults::shared().set("Morvex.settingsTab", "agents");
        m_setupPopover.popdown();
        activate_action("app.settings");
    });
    providers->content().append(*settings);
    content->append(*providers);

    auto* project = Gtk::make_managed<InspectorSection>("Project", true);
    project->content().append(*m_project);
    content->append(*project);

    auto* other = Gtk::make_managed<InspectorSection>("Other connections", false);
    other->content().append(makeCopyConnectionButton());
    // One button leads both ways: it flips the current mode, and update() gives it the title that
    // matches.
    m_shellButton = Gtk::make_managed<InspectorActionButton>("Open shell", [this] {
        m_setupPopover.popdown();
        setShowingShell(!m_showingShell);
    });
    other->content().append(*m_shellButton);
    content->append(*other);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    // Equal minimum and maximum fix the content height at 355, so opening or closing a section
    // scrolls the content instead of resizing the popover.
    scroller->set_min_content_height(355);
    scroller->set_max_content_height(355);
    scroller->set_child(*content);
    m_setupPopover.set_child(*scroller);
    m_setupPopover.add_css_class(InspectorStyle::kDarkScheme);
    m_setupPopover.set_position(Gtk::PositionType::BOTTOM);
    m_setupPopover.set_parent(*m_setupButton);
    // The selected look follows the popover's own signals instead of the click, so it is also
    // cleared when the popover closes through Escape or a click elsewhere.
    m_setupPopover.signal_show().connect([this] { m_setupButton->setSelected(true); });
    m_setupPopover.signal_hide().connect([this] { m_setupButton->setSelected(false); });
}

// Attaches to m_historyButton, so buildHeader() must have run. As with the setup popover,
// set_parent() here is matched by unparent() in the destructor.
void AgentPanelView::buildHistoryPopover() {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content->set_size_request(300, 285);
    content->append(*Gtk::make_managed<InspectorHeader>("Recent threads", "clock.arrow.circlepath"));
    m_history = Gtk::make_managed<AgentThreadHistoryView>(
        *m_conversation, AgentThreadHistoryView::Actions{.threadOpened = [this] {
            m_composer->setAttachment(std::nullopt);
            m_historyPopover.popdown();
        }});
    m_history->set_margin(14);
    content->append(*m_history);
    m_historyPopover.set_child(*content);
    m_historyPopover.add_css_class(InspectorStyle::kDarkScheme);
    m_historyPopover.set_position(Gtk::PositionType::BOTTOM);
    m_historyPopover.set_parent(*m_historyButton);
    m_historyPopover.signal_show().connect([this] { m_historyButton->setSelected(true); });
    m_historyPopover.signal_hide().connect([this] { m_historyButton->setSelected(false); });
}

// Makes a new button on each call, since a widget can have only one parent and both the transcript
// and the setup popover need one. The first showCopied() covers a button made while the
// confirmation is still running; later changes arrive through m_copiedChanged.
Gtk::Widget& AgentPanelView::makeCopyConnectionButton() {
    auto* button = Gtk::make_managed<AgentCopyConnectionButton>([this] { copyConnection(); });
    button->showCopied(m_copied);
    button->copiedChanged = m_copiedChanged.add([this, button] { button->showCopied(m_copied); });
    return *button;
}

// Copying again restarts the confirmation. With the duration of 2000 ms, a second copy at 1500 ms
// cancels the first timer, so the buttons read "Copied" until about 3500 ms instead of switching
// back at 2000. The callback returns false, which makes the timer fire once.
void AgentPanelView::copyConnection() {
    get_clipboard()->set_text(m_store.agentConnectionCopyText());
    m_copied = true;
    m_copiedChanged.notify();
    m_copiedReset.disconnect();
    m_copiedReset = Glib::signal_timeout().connect(
        [this] {
            m_copied = false;
            m_copiedChanged.notify();
            return false;
        },
        static_cast<unsigned>(kCopiedDuration.count()));
}

// The busy test is repeated here because callers other than the disabled button can reach this
// method. Saving has to come before clearing, which empties the thread that is to be kept.
void AgentPanelView::startNewThread() {
    if (m_conversation->busy()) return;
    m_conversation->saveThread();
    m_conversation->clearThread();
    m_composer->setAttachment(std::nullopt);
    m_composer->focusDraft();
}

// Runs at the start of each update, so the comparison has to end it early when the document is the
// same. The new ID is recorded before attach(), so a call made in response to it would stop at
// that comparison. The attached item came from the old document and is dropped.
void AgentPanelView::documentMayHaveChanged() {
    const auto& id = m_store.model().documentID();
    if (m_documentID == id) return;
    m_documentID = id;
    if (m_composer) m_composer->setAttachment(std::nullopt);
    m_conversation->attach(id);
}

void AgentPanelView::focusComposerWhenAsked() {
    // The conversation keeps its request; each one is honoured once.
    const auto& request = m_conversation->draftFocusRequest();
    // For example, request A focuses the draft once and is remembered; later updates that still
    // find A do nothing, until a request B with another ID arrives.
    if (!request || request == m_honouredFocusRequest) return;
    m_honouredFocusRequest = request;
    m_composer->focusDraft();
}

// Gathers the candidates and leaves the choice to AgentPanelRules::shellDirectory(). The
// repository root stays empty when the model has no workspace, and the project folder may be empty
// as well.
std::string AgentPanelView::directory() const {
    std::optional<std::string> repositoryRoot;
    if (const auto& workspace = m_store.model().workspace()) repositoryRoot = workspace->repositoryRoot;
    std::optional<std::string> projectFolder;
    projectFolder = m_project->effectiveProjectPath();
    return AgentPanelRules::shellDirectory(repositoryRoot, projectFolder, m_store.model().fileURL(),
                                           AppPaths::home());
}

// The directory is worked out only when a session has to be started, so a later project change
// doesn't move a running shell. update() is called directly, not scheduled, so the terminal view
// is swapped before this returns.
void AgentPanelView::setShowingShell(bool showing) {
    m_showingShell = showing;
    auto& session = m_store.terminalSession();
    // An existing terminal is shown as it is; leaving always ends it.
    if (showing && !session.view()) session.start(directory());
    if (!showing) session.end();
    update();
}

// Rebuilds the terminal view only when the terminal's pointer differs from the one last shown, so
// frequent updates leave the existing widget in place. The old view is managed, so removing it
// from the box gives it up, and m_terminalView is cleared before anything can use it again.
void AgentPanelView::showContent() {
    auto* terminal = m_showingShell ? m_store.terminalSession().view() : nullptr;
    if (terminal != m_shownTerminal) {
        if (m_terminalView) m_content.remove(*m_terminalView);
        m_terminalView = nullptr;
        m_shownTerminal = terminal;
        if (terminal) {
            m_terminalView = Gtk::make_managed<AgentTerminalView>(*terminal);
            m_terminalView->set_vexpand(true);
            m_content.append(*m_terminalView);
        }
    }
    // Without a terminal to show, the shell mode shows the transcript.
    m_transcript->set_visible(terminal == nullptr);
}

// A pending idle call already covers later changes, because update() reads the state when it runs:
// three notifications in a row lead to one update.
void AgentPanelView::scheduleUpdate() {
    if (m_pendingUpdate.connected()) return;
    m_pendingUpdate = Glib::signal_idle().connect(
        [this] {
            update();
            return false;
        },
        kViewUpdatePriority);
}

// Cancels a scheduled update first, since this call does its work. The document check comes before
// title() and busy() are read, because attaching may change both. Focus comes last, once the
// composer's visibility and content are settled.
void AgentPanelView::update() {
    m_pendingUpdate.disconnect();
    documentMayHaveChanged();
    auto title = m_conversation->title();
    m_header.setTitle(m_showingShell ? "Shell" : title.value_or("New thread"));
    bool busy = m_conversation->busy();
    m_historyButton->setEnabled(!busy);
    m_newThreadButton->setEnabled(!busy);
    m_historyButton->set_visible(!m_showingShell);
    m_newThreadButton->set_visible(!m_showingShell);
    m_returnButton->set_visible(m_showingShell);
    m_shellButton->setTitle(m_showingShell ? "Return to agent" : "Open shell");
    if (m_contextBar) {
        m_contextBar->set_visible(!m_showingShell);
        m_contextBar->update(title.has_value());
    }
    m_composer->set_visible(!m_showingShell);
    showContent();
    m_transcript->update();
    m_composer->update();
    focusComposerWhenAsked();
}

} // namespace morvex
