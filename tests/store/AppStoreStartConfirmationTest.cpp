/*
 * Runs the store's Storybook bootstrap against an address that refuses connections, and checks
 * that the project's start command runs after a yes, but not after a no or with no one to ask. A
 * test picks the answer with makeStoreAnswering(), which rebuilds the store, and then calls
 * connectAndBootstrap(). The outcome is read from the recorded questions, the stored trust and the
 * mark file "started" in the project folder.
 */
#include "platform/Defaults.h"
#include "storybook/StartCommandTrust.h"
#include "tests/store/StoreFixture.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

#include <optional>

namespace morvex::test {
namespace {

namespace fs = std::filesystem;
using Phase = AppStore::CatalogLoadPhase;

// A project whose Storybook is not running, so the bootstrap goes on to start
// it with a stand-in start command that leaves a mark when it runs.
class AppStoreStartConfirmationTest : public StoreTest {
  protected:
    // The script touches "started" in its working folder, so finding the mark here also shows that
    // the command ran in the project folder. It then sleeps for 300 seconds to stay alive as a
    // server would.
    AppStoreStartConfirmationTest() {
        project = makeTempFolder("project");
        makeStorybookHost(project);
        makeExecutable(project / "serve.sh", "#!/bin/sh\ntouch started\nexec sleep 300\n");
        connection = WorkspaceConnection{"project",
                                         project.string(),
                                         std::nullopt,
                                         ".",
                                         "http://127.0.0.1:" + std::to_string(refusing.port()),
                                         {"./serve.sh", "--quiet"}};
    }
    // Lets go of a start command that may still be sleeping when a test ends.
    ~AppStoreStartConfirmationTest() override { workspaceService->releaseStorybook(true); }

    // A store whose window answers `answer` when asked, or has no one to ask.
    void makeStoreAnswering(std::optional<bool> answer) {
        confirmStartCommand = nullptr;
        if (answer)
            confirmStartCommand = [this, allowed = *answer](const std::string& command,
                                                            const fs::path& folder,
                                                            std::function<void(bool)> done) {
                questions.push_back(command + " in " + folder.string());
                // Answers within the asking call itself, so no later turn of the loop is needed
                // for the reply.
                done(allowed);
            };
        store.reset();
        store = makeStore();
    }
    // One bootstrap of the connected project, from start to end.
    void connectAndBootstrap() {
        model.connectWorkspace(connection);
        bool ended = false;
        store->ensureStorybookReadyAndWait(false, false, [&] { ended = true; });
        // The callback alone is not enough: the load phase must be back at idle too, so that the
        // checks afterwards see a settled store.
        ASSERT_TRUE(settle([&] { return ended && store->catalogLoadPhase() == Phase::idle; }));
    }
    bool settle(const std::function<bool()>& done) {
        // The queue does not run by itself, so its pending work is run at each poll before the
        // condition is tested.
        return runMainContextUntil([&] {
            queue.runPending();
            return done();
        });
    }
    bool trusted() const {
        // Reads the record in the defaults through a new object, independent of anything the store
        // remembers.
        return StartCommandTrust(Defaults::shared()).isTrusted(connection.startCommand, project);
    }

    RefusingLoopbackPort refusing;
    fs::path project;
    WorkspaceConnection connection;
    std::vector<std::string> questions;
};

TEST_F(AppStoreStartConfirmationTest, AnAllowedCommandIsRecordedAndRunsInTheSameBootstrap) {
    makeStoreAnswering(true);
    connectAndBootstrap();
    EXPECT_EQ(questions, std::vector<std::string>{"./serve.sh --quiet in " + project.string()});
    EXPECT_TRUE(trusted());
    EXPECT_TRUE(settle([&] { return fs::exists(project / "started"); })) << "the command ran";

    // Confirmed once, never asked again for that folder and command.
    workspaceService->releaseStorybook(true);
    // With the first run's mark still there, the check below would pass even if nothing had
    // started.
    fs::remove(project / "started");
    model.connectWorkspace(std::nullopt);
    connectAndBootstrap();
    EXPECT_TRUE(settle([&] { return fs::exists(project / "started"); })) << "the command ran again";
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(AppStoreStartConfirmationTest, ARefusalOrNoOneToAskRunsNothingAndSaysHowToAllowIt) {
    for (bool canAsk : {true, false}) {
        SCOPED_TRACE(canAsk ? "refused" : "no one to ask");
        model.connectWorkspace(std::nullopt);
        questions.clear();
        // An optional holding false is a refusal; an empty one leaves no confirmation callback at
        // all.
        makeStoreAnswering(canAsk ? std::optional(false) : std::nullopt);
        connectAndBootstrap();

        EXPECT_EQ(questions.size(), canAsk ? 1u : 0u) << "asked at most once per run";
        EXPECT_FALSE(trusted());
        EXPECT_FALSE(fs::exists(project / "started"));
        EXPECT_FALSE(workspaceService->storybookProcess());
        EXPECT_EQ(store->previewHealth(), PreviewHealth::offline);
        EXPECT_EQ(store->catalogRecoveryAction(), AppStore::CatalogRecoveryAction::retry);
        EXPECT_EQ(
            store->catalogMessage(),
            "Storybook was not started: Morvex runs the project’s start command only after you allow it "
            "on this computer. Choose Start Storybook to review the command and allow it.");
        EXPECT_EQ(store->connectionAction(), "Start Storybook");
        EXPECT_EQ(
            store->connectionDetails(),
            "Confirm the Storybook start command before Morvex runs it on this computer: ./serve.sh --quiet");
        if (!canAsk) continue;

        // Starting again asks again.
        store->recoverConnection();
        queue.runPending();
        // The second question comes from recoverConnection(), so a refusal is not kept as a
        // lasting answer. With no one to ask the count could not reach 2, which is why that pass
        // has already moved on.
        ASSERT_TRUE(
            settle([&] { return store->catalogLoadPhase() == Phase::idle && questions.size() == 2; }));
        EXPECT_FALSE(fs::exists(project / "started"));
    }
}

} // namespace
} // namespace morvex::test
