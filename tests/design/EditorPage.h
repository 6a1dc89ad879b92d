#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "tests/support/ui/WebViewWindow.h"

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex::test {

// The install arguments a test gives the page editor.
struct EditorInstall {
    bool active = true;
    double zoom = 1;
    bool previewing = false;
    bool composition = false;
    std::string edits;
    std::string selectedTool = "move";
    bool looseCanvasItem = false;
    bool managedHistory = false;
};

// A real web view running the design editor runtime, installed and called
// with the very texts the bridge uses, and the messages the page posts.
// Messages without this page's nonce are dropped, as the bridge drops them.
class EditorPageTest : public WebViewWindowTest {
  public:
    static bool isSnapshot(const nlohmann::json& message) { return !message.contains("kind"); }
    static std::function<bool(const nlohmann::json&)> ofKind(const std::string& kind);

  protected:
    void SetUp() override;

    // Loads `html`, waits for the load, installs the runtime with `install`
    // and waits for the first snapshot message; false when none came.
    bool open(const std::string& html, const EditorInstall& install = {});
    // Installs again into the loaded page and waits for the call to finish;
    // false when the call failed.
    bool reinstall(const EditorInstall& install);

    // The JSON value of `expression` (awaited when a promise); a thrown
    // error fails the test and gives null.
    nlohmann::json evaluate(const std::string& expression);
    // The same, with the page's error as a value.
    Result<nlohmann::json> tryEvaluate(const std::string& expression);
    // The bridge's command text; a thrown error fails the test.
    void command(const std::string& action, const StringMap& values = {});
    Result<void> tryCommand(const std::string& action, const StringMap& values = {});

    // Messages posted since the last take, oldest first.
    std::vector<nlohmann::json> takeMessages();
    // Runs the main loop until a message after the last one matched arrives
    // (or has arrived since the last take). False when none came in time.
    bool waitForMessage(const std::function<bool(const nlohmann::json&)>& match,
                        std::chrono::milliseconds timeout = std::chrono::seconds(3));
    // The next snapshot message, as waitForMessage finds it.
    std::optional<nlohmann::json>
    waitForSnapshot(std::chrono::milliseconds timeout = std::chrono::seconds(3));
    // Every message the page has posted so far has arrived: one round trip
    // through the page, whose reply follows them.
    void settle();

    // Synthetic input dispatched in the page at viewport CSS points: a
    // PointerEvent at the element under the point, a KeyboardEvent at the
    // focused element. `init` adds or overrides event fields.
    void pointer(const std::string& type, double x, double y, const nlohmann::json& init = {});
    void key(const std::string& type, const std::string& key, const nlohmann::json& init = {});

    const std::string& nonce() const { return m_nonce; }

  private:
    Result<std::string> call(const Result<std::string>& script);
    bool install(const EditorInstall& install);

    std::string m_nonce;
    std::vector<nlohmann::json> m_messages;
    // Messages before this index were matched or passed over by a wait.
    std::size_t m_waited = 0;
};

} // namespace morvex::test
