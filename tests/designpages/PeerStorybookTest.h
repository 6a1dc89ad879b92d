#pragma once

#include "designpages/StorybookPreviewOverlay.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "platform/JsonWriter.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceService.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

// A copy of a Storybook peer project started through the preview overlay,
// with a design-page root of its own and a web view on screen.
namespace morvex::test {

namespace fs = std::filesystem;

// Installed by tests/peers/install.sh.
inline const fs::path kPeer = test::sourcePath("tests/peers/storybook");
inline const fs::path kTailwindPeer = test::sourcePath("tests/peers/storybook-tailwind");

// Every file of the project but its installed packages, with its bytes: what
// must come out of a design-page session untouched. Git's own exclusions
// count too.
inline std::map<std::string, std::string> projectFiles(const fs::path& repository) {
    std::map<std::string, std::string> files;
    for (auto entry = fs::recursive_directory_iterator(repository);
         entry != fs::recursive_directory_iterator(); ++entry) {
        auto relative = fs::relative(entry->path(), repository).string();
        if (relative == "node_modules" || (relative == ".git" && entry->is_directory())) {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file()) files[relative] = readFile(entry->path()).value_or("<unreadable>");
    }
    files[".git/info/exclude"] = readFile(repository / ".git/info/exclude").value_or("<none>");
    return files;
}

class PeerStorybookTest : public test::WebViewWindowTest {
  protected:
    void SetUp() override {
        for (const auto& peer : {kPeer, kTailwindPeer})
            ASSERT_TRUE(fs::exists(peer / "node_modules/.bin/storybook"))
                << peer << " is not installed: run tests/peers/install.sh";
        WebViewWindowTest::SetUp();
        designRoot = test::makeTempFolder("application-data") / "Morvex/Previews/8F0E2C1A-DOC";
        service = WorkspaceService::create(
            {.queue = queue, .indexProbe = fetcher, .overlay = std::make_shared<StorybookPreviewOverlay>()});
    }

    void TearDown() override {
        if (service)
            test::awaitResult<bool>([&](auto done) { service->stopStorybookAndWait(std::move(done)); });
    }

    // Starts the project's Storybook the way a person's confirmed start does,
    // on the first free port after `searchFrom`: each test searches its own
    // range, so tests running side by side do not pick the same port.
    void startStorybook(const fs::path& repository, const std::string& searchFrom) {
        auto connected = test::awaitResult<WorkspaceConnection>(
            [&](auto done) { service->connect(repository.string(), ".", "", {}, std::move(done)); });
        ASSERT_TRUE(connected) << connected.error().message;
        connection = *connected;
        auto address = WorkspaceService::availableLocalAddress(searchFrom);
        ASSERT_TRUE(address) << address.error().message;
        connection.storybookURL = *address;
        test::confirmStartCommand(connection);
        auto pid = test::awaitResult<int>(
            [&](auto done) { service->startStorybook(connection, designRoot, std::move(done)); });
        ASSERT_TRUE(pid) << pid.error().message;
        auto ready = test::awaitResult<void>(
            [&](auto done) { service->waitUntilReady(connection, 120, std::move(done)); });
        ASSERT_TRUE(ready) << ready.error().message << "\n" << service->recentLogOutput();
    }

    nlohmann::json storyEntries() {
        auto index = test::awaitResult<std::string>(
            [&](auto done) { fetcher->storyIndex(connection.storybookURL, std::move(done)); });
        if (!index) return nlohmann::json::object();
        return nlohmann::json::parse(*index).value("entries", nlohmann::json::object());
    }

    // Loads the story alone and waits until `probe`, a JavaScript expression,
    // gives a non-empty text; returns it, or the last answer when time runs out.
    std::string renderedStory(const std::string& storyID, const std::string& probe) {
        view().loadUri(connection.storybookURL + "/iframe.html?id=" + storyID + "&viewMode=story");
        std::string answer;
        auto started = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - started < std::chrono::seconds(90)) {
            auto result = test::waitForCallback<Result<std::string>>(
                [&](auto done) { view().evaluateJavaScript(probe, done); });
            if (result && *result) {
                auto value = parseJson(**result);
                answer = value && value->is_string() ? value->get<std::string>() : std::string();
                if (!answer.empty()) return answer;
            }
            (void)test::runMainLoopUntil([] { return false; }, std::chrono::milliseconds(500));
        }
        return answer;
    }

    GLibMainQueue queue;
    std::shared_ptr<StoryIndexFetcher> fetcher = std::make_shared<StoryIndexFetcher>(queue);
    std::shared_ptr<WorkspaceService> service;
    WorkspaceConnection connection;
    fs::path designRoot;
};

} // namespace morvex::test
