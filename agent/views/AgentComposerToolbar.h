#pragma once

#include "agent/AgentConversation.h"
#include "agent/AgentProvider.h"
#include "agent/AgentRecords.h"

#include <filesystem>
#include <functional>
#include <gtkmm/box.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

class AppStore;
class DictationButton;

// The row of controls under the composer's editor: attach the selected
// canvas item, attach files, choose the provider, choose the session's
// model and options, dictate, and send or stop. The composer owns the draft, the
// attachment chip and sending; the row reaches them through `Actions`.
class AgentComposerToolbar : public Gtk::Box {
  public:
    struct Actions {
        // Sends the draft, as Enter in the editor does.
        std::function<void()> send;
        // Whether sending is allowed now (draft, history, project search).
        std::function<bool()> canSend;
        // Gives the draft editor keyboard focus.
        std::function<void()> focusDraft;
        // Replaces the composer's canvas attachment; none clears it.
        std::function<void(std::optional<AgentCanvasSelection>)> setAttachment;
    };

    AgentComposerToolbar(AgentConversation& conversation, AppStore& store, Actions actions);
    ~AgentComposerToolbar() override;

    // The provider the panel uses: the live connection's, else the stored preference.
    AgentProvider provider() const;
    // Re-reads `canSend`; the composer calls it whenever the draft or its state changes.
    void refreshSendState();
    // Copies the files into the thread's folder and names the copies in the
    // draft; what the file button does with the files chosen.
    void attachFiles(std::vector<std::filesystem::path> files);
    // Why the last attachment failed, shown in the row; none after a success.
    const std::optional<std::string>& attachmentMessage() const { return m_attachmentMessage; }
    // Whether a dictation runs; nothing is sent meanwhile.
    bool dictating() const;
    DictationButton& dictationButton();

    // The title of the options menu, e.g. "GPT-5 · High", or "Options".
    static std::string configurationTitle(const std::vector<AgentConversationConfiguration>& configuration);

  private:
    struct Controls;
    void update();
    void rebuildProviderMenu();
    void rebuildOptionsMenu();
    void attachSelection();
    void chooseFiles();
    void chooseProvider(AgentProvider provider);
    void chooseOption(const AgentConversationConfiguration& configuration, const std::string& value);
    void prepareSession();
    void sendFromShortcut();
    void setAttachmentMessage(std::optional<std::string> message);
    void appendDictation(const std::string& text);
    void showDictationMessage();

    AgentConversation& m_conversation;
    AppStore& m_store;
    Actions m_actions;
    std::optional<std::string> m_attachmentMessage;
    std::unique_ptr<Controls> m_controls;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
