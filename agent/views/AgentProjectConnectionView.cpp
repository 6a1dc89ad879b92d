/*
 * Lets the person pick the local Git folder a document's agents work in, and shows its name,
 * branch and messages. A choice runs from chooseProject() to useFolder(), which finds the
 * repository, and on to searchRepository(), which looks for Storybook folders on a worker thread.
 * searchFinished() settles a search without results itself, connects a single result, and has
 * offerCandidates() ask when there are several. State changes end in update(), which redraws the
 * controls and tells the owner. Answers from the worker thread, the store, the branch reader and
 * the choice dialog check m_alive first, since the view may be gone by then.
 */
#include "agent/views/AgentProjectConnectionView.h"

#include "agent/AgentProjectRules.h"
#include "agent/AgentThreadFilter.h"
#include "document/DocumentPortability.h"
#include "inspector/InspectorMenuLabel.h"
#include "inspector/InspectorStyle.h"
#include "inspector/InspectorSurface.h"
#include "inspector/SymbolImage.h"
#include "inspector/WidgetTooltip.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "store/AppStore.h"
#include "storybook/StorybookDiscovery.h"
#include "storybook/WorkspaceRevision.h"

#include <giomm/file.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>
#include <thread>

namespace morvex {

namespace {

// The Storybook search answers on the application's loop, which outlives every panel.
MainQueue& projectSearchQueue() {
    static GLibMainQueue queue;
    return queue;
}

} // namespace

// The widgets are plain members, added to the box but not managed by it. Members are destroyed in
// reverse order, so the two subscriptions at the end go before the widgets that their callbacks
// redraw through update().
struct AgentProjectConnectionView::Controls {
    Gtk::Button repository;
    InspectorMenuLabel repositoryFace{"Repo", "Choose folder…"};
    Gtk::Box branchRow{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label branch;
    Gtk::Spinner progress;
    Gtk::Label message;
    Glib::RefPtr<Gtk::FileChooserNative> chooser;
    std::unique_ptr<Gtk::MessageDialog> choice;
    AppStore::Subscription storeSubscription;
    ObserverList<AgentConversation::Published>::Subscription conversationSubscription;
};

AgentProjectConnectionView::AgentProjectConnectionView(AppStore& store, AgentConversation& conversation,
                                                       Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), m_store(store), m_conversation(conversation),
      m_actions(std::move(actions)), m_controls(std::make_unique<Controls>()) {
    auto& c = *m_controls;
    add_css_class("agent-project-connection");

    c.repository.set_has_frame(false);
    c.repository.set_child(c.repositoryFace);
    applyInspectorSurface(c.repositoryFace);
    c.repository.signal_clicked().connect([this] { chooseProject(); });
    append(c.repository);

    c.branchRow.append(*makeSymbolImage("arrow.triangle.branch", 11));
    c.branch.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    c.branch.set_single_line_mode(true);
    c.branch.set_xalign(0);
    c.branch.set_hexpand(true);
    c.branchRow.append(c.branch);
    c.branchRow.add_css_class(InspectorStyle::kLabelText);
    append(c.branchRow);

    c.progress.set_halign(Gtk::Align::START);
    append(c.progress);

    c.message.set_wrap(true);
    c.message.set_xalign(0);
    c.message.add_css_class(InspectorStyle::kLabelText);
    append(c.message);

    // The document's connection and branch live in the store; any of its
    // changes may be one of them.
    c.storeSubscription = m_store.observe([this](AppStore::Published) { update(); });
    // update() draws nothing from the conversation. It runs here because projectLabel() reads the
    // conversation's title and directory, and update() is what tells the owner, through
    // m_actions.changed, to read that label again.
    c.conversationSubscription = m_conversation.observe([this](AgentConversation::Published field) {
        if (field == AgentConversation::Published::turns || field == AgentConversation::Published::threadID)
            update();
    });
    update();
}

// Defaulted here because the unique_ptr can only destroy Controls where that struct is complete.
// m_alive is the last member declared and so the first to go; a callback holding a weak_ptr to it
// then finds it expired and leaves the view alone.
AgentProjectConnectionView::~AgentProjectConnectionView() = default;

// A workspace with an empty root is passed on as an empty string, not as an absent value, so
// AgentProjectRules decides what that means for the choice between the two paths.
std::optional<std::string> AgentProjectConnectionView::effectiveProjectPath() const {
    const auto& workspace = m_store.model().workspace();
    return AgentProjectRules::effectivePath(
        workspace ? std::optional(workspace->repositoryRoot) : std::nullopt, m_projectFolder);
}

std::string AgentProjectConnectionView::projectLabel() const {
    const auto& workspace = m_store.model().workspace();
    return AgentProjectRules::projectLabel({
        .effectivePath = effectiveProjectPath(),
        .threadHasTitle = m_conversation.title().has_value(),
        .threadDirectory = m_conversation.directory(),
        .temporaryFolder = AgentThreadFilter::temporaryFolder(),
        .hasRepositoryRoot = workspace && !workspace->repositoryRoot.empty(),
        .currentBranch = m_store.currentBranch(),
        .branch = m_branch,
    });
}

// Redraws from the members and the store, so it may be called after any change. A changed path
// also starts a branch read whose reply calls update() again; m_branchPath already holds the path
// by then, so that pass does not start another read.
void AgentProjectConnectionView::update() {
    auto& c = *m_controls;
    const auto path = effectiveProjectPath();
    if (m_branchPath != path) refreshBranch();
    // Worked out again because refreshBranch() may just have filled m_projectFolder from the
    // remembered setting.
    const auto effective = effectiveProjectPath();

    c.repositoryFace.setValue(effective ? AgentProjectRules::folderName(*effective) : "Choose folder…");
    c.repository.set_sensitive(!m_choosingProject);
    setTooltipWhenChanged(c.repository, effective ? *effective + "\nChange project for new agent threads"
                                                  : "Choose a local Git checkout");

    const auto& workspace = m_store.model().workspace();
    // With a repository root in the workspace, the store's branch wins over the one read here. If
    // m_branch is "main" and the store reports "feature", the row shows "feature"; without a root
    // it shows "main".
    std::optional<std::string> shownBranch = m_branch;
    if (workspace && !workspace->repositoryRoot.empty() && m_store.currentBranch())
        shownBranch = m_store.currentBranch();
    c.branchRow.set_visible(effective.has_value());
    c.branch.set_text(shownBranch.value_or("Reading branch…"));
    setTooltipWhenChanged(c.branchRow, effective.value_or(""));

    c.progress.set_visible(m_choosingProject);
    c.progress.set_spinning(m_choosingProject);
    c.message.set_visible(m_projectMessage.has_value());
    c.message.set_text(m_projectMessage.value_or(""));
    // Comes last, so the owner reads finished state. The constructor calls update() too, so this
    // callback can run before the owner has the new view in hand.
    if (m_actions.changed) m_actions.changed();
}

void AgentProjectConnectionView::refreshBranch() {
    // Must come before the path is worked out, as the path can depend on this folder. The setting
    // is kept per document, and it does not replace a folder already chosen in this view.
    if (!m_projectFolder)
        m_projectFolder =
            Defaults::shared().string(AgentProjectRules::rememberedFolderKey(m_store.model().documentID()));
    const auto path = effectiveProjectPath();
    // Recorded before the read starts, so that the reply can tell whether it still answers the
    // current path. The old branch is dropped at once, or it would stand beside the new folder
    // until the reply came.
    m_branchPath = path;
    m_branch.reset();
    if (!path) return;
    WorkspaceRevision::read(
        *path, [this, alive = std::weak_ptr<bool>(m_alive), path](std::optional<WorkspaceRevision> revision) {
            // If the path went from A to B while A was being read, A's late reply stops here and
            // cannot be shown as B's branch.
            if (alive.expired() || m_branchPath != path) return;
            m_branch = revision ? std::optional(revision->branch) : std::nullopt;
            update();
        });
}

void AgentProjectConnectionView::chooseProject() {
    if (m_choosingProject) return;
    auto& c = *m_controls;
    c.chooser = Gtk::FileChooserNative::create(
        "Choose your local Git project. Morvex will discover its existing Storybook.",
        Gtk::FileChooser::Action::SELECT_FOLDER, "Choose", "Cancel");
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) c.chooser->set_transient_for(*window);
    c.chooser->set_modal(true);
    c.chooser->set_select_multiple(false);
    c.chooser->set_create_folders(false);
    if (auto path = effectiveProjectPath()) {
        // A folder removed since it was chosen opens the chooser where it likes.
        try {
            c.chooser->set_current_folder(Gio::File::create_for_path(*path));
        } catch (const Glib::Error&) {
        }
    }
    c.chooser->signal_response().connect([this](int response) {
        // Moved out of Controls so that the field is empty again, while this local reference keeps
        // the chooser alive until get_file() has been read. Cancelling returns without touching
        // the project state.
        auto chooser = std::move(m_controls->chooser);
        if (response != GTK_RESPONSE_ACCEPT || !chooser) return;
        auto folder = chooser->get_file();
        // A location without a local path gives an empty string here, and the repository search
        // needs a real path.
        if (!folder || folder->get_path().empty()) return;
        useFolder(folder->get_path());
    });
    c.chooser->show();
}

void AgentProjectConnectionView::useFolder(const std::filesystem::path& folder) {
    // The probe name makes the search start at the chosen folder itself.
    auto root = DocumentPortability::enclosingRepository(folder / ".morvex-folder-probe");
    // A folder outside any repository changes only the message; the earlier folder and connection
    // stay as they were.
    if (!root) {
        m_projectMessage = "Choose a folder inside a Git repository.";
        return update();
    }
    searchRepository(*root);
}

void AgentProjectConnectionView::searchRepository(const std::filesystem::path& root) {
    m_choosingProject = true;
    m_projectMessage.reset();
    update();
    // The worker touches only its own copies and the queue. The queue is looked up on the calling
    // thread, before the worker starts, and is static, so the reference stays valid for a detached
    // thread. The members are used only in the posted closure, on the application's loop and after
    // the check of m_alive.
    std::thread([&queue = projectSearchQueue(), alive = std::weak_ptr<bool>(m_alive), this, root] {
        auto candidates = StorybookDiscovery::candidates(root);
        queue.post([alive, this, root, candidates = std::move(candidates)]() mutable {
            if (alive.expired()) return;
            searchFinished(root, std::move(candidates));
        });
    }).detach();
}

void AgentProjectConnectionView::searchFinished(const std::filesystem::path& root,
                                                std::vector<std::filesystem::path> candidates) {
    m_choosingProject = false;
    if (candidates.empty()) {
        const auto& workspace = m_store.model().workspace();
        // A document that already has a repository keeps it. Only one without takes over the
        // searched root, which is then remembered although no Storybook was connected.
        if (workspace && !workspace->repositoryRoot.empty()) {
            m_projectMessage = "No Storybook found. Your existing project connection was kept.";
        } else {
            m_projectFolder = root.string();
            rememberFolder(root.string());
            m_projectMessage = "No Storybook found. You can still work with your agent in this repository.";
        }
        return update();
    }
    update();
    if (candidates.size() == 1) return connect(root, candidates.front());
    offerCandidates(root, std::move(candidates));
}

void AgentProjectConnectionView::offerCandidates(const std::filesystem::path& root,
                                                 std::vector<std::filesystem::path> candidates) {
    auto& c = *m_controls;
    m_candidates = std::move(candidates);
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    c.choice =
        window
            ? std::make_unique<Gtk::MessageDialog>(*window, "Choose Storybook package", false,
                                                   Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true)
            : std::make_unique<Gtk::MessageDialog>("Choose Storybook package", false,
                                                   Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true);
    // Each button's response is its index in m_candidates, so the list must not change while the
    // dialog is open. With three folders the responses are 0, 1 and 2; GTK's own responses, such
    // as the one for closing the dialog, are negative and fail the range check below.
    for (std::size_t i = 0; i < m_candidates.size(); ++i)
        c.choice->add_button(AgentProjectRules::candidateTitle(root.string(), m_candidates[i].string()),
                             static_cast<int>(i));
    c.choice->signal_response().connect([this, alive = std::weak_ptr<bool>(m_alive), root](int response) {
        // The dialog is let go once its own signal has finished.
        Glib::signal_idle().connect_once([this, alive, root, response] {
            if (alive.expired()) return;
            // Taken out before connect() and update() run, so candidates() is empty again once the
            // dialog is gone. The local list keeps the chosen path valid during the call.
            auto candidates = std::move(m_candidates);
            m_candidates.clear();
            m_controls->choice.reset();
            if (response >= 0 && static_cast<std::size_t>(response) < candidates.size())
                connect(root, candidates[static_cast<std::size_t>(response)]);
            update();
        });
    });
    c.choice->show();
    update();
}

// The folder is adopted and remembered only after the store reports success. On failure the error
// becomes the message and the earlier folder stays in place.
void AgentProjectConnectionView::connect(const std::filesystem::path& root,
                                         const std::filesystem::path& storybook) {
    AppStore::ProjectConnectionRequest request{
        .root = root,
        .storybookPath = AgentProjectRules::storybookPath(root.string(), storybook.string()),
    };
    m_store.connectProject(std::move(request), [this, alive = std::weak_ptr<bool>(m_alive),
                                                root](Result<AppStore::ProjectConnectionOutcome> outcome) {
        if (alive.expired()) return;
        if (!outcome) {
            m_projectMessage = outcome.error().message;
            return update();
        }
        m_projectFolder = root.string();
        rememberFolder(root.string());
        m_store.updateWorkspaceRevision([] {});
        m_projectMessage.reset();
        update();
    });
}

void AgentProjectConnectionView::rememberFolder(const std::string& root) {
    (void)Defaults::shared().set(AgentProjectRules::rememberedFolderKey(m_store.model().documentID()), root);
}

} // namespace morvex
