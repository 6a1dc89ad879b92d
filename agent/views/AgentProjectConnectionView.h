#pragma once

#include "agent/AgentConversation.h"

#include <filesystem>
#include <functional>
#include <gtkmm/box.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class AppStore;

// The "Project" section of the panel's setup popover: the repository the
// agents of this tab work in, its branch, the progress of a Storybook search
// and its messages. It also owns the panel's project state, so the context
// bar reads `projectLabel` and calls `chooseProject`, the composer reads
// `choosingProject`, and the transcript shows `projectMessage`.
class AgentProjectConnectionView : public Gtk::Box {
  public:
    struct Actions {
        // Any of the project state below changed.
        std::function<void()> changed;
    };

    AgentProjectConnectionView(AppStore& store, AgentConversation& conversation, Actions actions);
    ~AgentProjectConnectionView() override;

    // The text of the context bar's project button.
    std::string projectLabel() const;
    // The repository root of the document's connection, else the chosen folder.
    std::optional<std::string> effectiveProjectPath() const;
    // Lets the person pick a folder, then finds its repository and Storybook.
    void chooseProject();
    // What choosing `folder` in the folder chooser does.
    void useFolder(const std::filesystem::path& folder);
    bool choosingProject() const { return m_choosingProject; }
    const std::optional<std::string>& projectMessage() const { return m_projectMessage; }
    const std::optional<std::string>& branch() const { return m_branch; }
    // The Storybook folders offered in the choice dialog; empty while none is shown.
    const std::vector<std::filesystem::path>& candidates() const { return m_candidates; }

  private:
    struct Controls;
    void searchRepository(const std::filesystem::path& root);
    void searchFinished(const std::filesystem::path& root, std::vector<std::filesystem::path> candidates);
    void offerCandidates(const std::filesystem::path& root, std::vector<std::filesystem::path> candidates);
    void connect(const std::filesystem::path& root, const std::filesystem::path& storybook);
    void refreshBranch();
    void rememberFolder(const std::string& root);
    void update();

    AppStore& m_store;
    AgentConversation& m_conversation;
    Actions m_actions;
    std::optional<std::string> m_projectFolder;
    std::optional<std::string> m_branch;
    // The path the branch was last asked for; the task reruns when it changes.
    std::optional<std::optional<std::string>> m_branchPath;
    bool m_choosingProject = false;
    std::optional<std::string> m_projectMessage;
    std::vector<std::filesystem::path> m_candidates;
    std::unique_ptr<Controls> m_controls;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
