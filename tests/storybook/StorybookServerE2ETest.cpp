/*
 * Takes a real Storybook project through its whole life: connect to a repository made from the
 * installed peer, start its server, wait until it is ready, read its story index, ask for the
 * status and stop it. One WorkspaceConnection carries the address and the start command through
 * these calls, so the address has to be settled before the start. Each callback is awaited before
 * the next step, since the steps build on one another.
 */
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::awaitResult;
using test::spinUntil;

// The project that tests/peers/install.sh installs.
const fs::path kStorybookServerPeer = morvex::test::sourcePath("tests/peers/storybook");

TEST(StorybookServerE2ETest, StartsServesAndStopsTheProjectsStorybook) {
    ASSERT_TRUE(fs::exists(kStorybookServerPeer / "node_modules/.bin/storybook"))
        << "The Storybook peer is not installed: run tests/peers/install.sh";
    auto repository = test::makePeerRepository(kStorybookServerPeer);

    // Declared before the fetcher and the service that are given it, so these locals are released
    // before it goes.
    GLibMainQueue queue;
    auto fetcher = std::make_shared<StoryIndexFetcher>(queue);
    auto service = WorkspaceService::create({.queue = queue, .indexProbe = fetcher});

    auto connection = awaitResult<WorkspaceConnection>(
        [&](auto done) { service->connect(repository.string(), ".", "", {}, std::move(done)); });
    ASSERT_TRUE(connection) << connection.error().message;
    EXPECT_EQ(connection->startCommand,
              (std::vector<std::string>{"npm", "run", "storybook", "--", "--no-open"}));
    EXPECT_EQ(connection->storybookURL, "http://127.0.0.1:6006");
    // Replaces the default address on port 6006 with one that is available on this machine, so a
    // server already running there need not fail the test.
    auto address = WorkspaceService::availableLocalAddress(connection->storybookURL);
    ASSERT_TRUE(address) << address.error().message;
    connection->storybookURL = *address;

    // The project's own script runs only once the person allowed it here.
    auto refused = awaitResult<int>(
        [&](auto done) { service->startStorybook(*connection, repository, std::move(done)); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, WorkspaceError::code(WorkspaceErrorCase::unconfirmedStartCommand));
    // The refusal above must come from the missing confirmation alone: the same call goes through
    // after this one step.
    test::confirmStartCommand(*connection);
    auto pid = awaitResult<int>(
        [&](auto done) { service->startStorybook(*connection, repository, std::move(done)); });
    ASSERT_TRUE(pid) << pid.error().message;
    // Kept from the running process because the last check needs it after the stop, when it looks
    // for what is left of the process group.
    auto identity = service->storybookProcess()->identity();
    EXPECT_EQ(identity.pid, *pid);

    auto ready =
        awaitResult<void>([&](auto done) { service->waitUntilReady(*connection, 90, std::move(done)); });
    ASSERT_TRUE(ready) << ready.error().message << "\n" << service->recentLogOutput();

    // The outer optional tells no answer yet from an answer that failed; hence *index is the
    // Result and **index its bytes.
    std::optional<Result<std::string>> index;
    fetcher->storyIndex(connection->storybookURL,
                        [&](Result<std::string> bytes) { index = std::move(bytes); });
    spinUntil([&] { return index.has_value(); });
    ASSERT_TRUE(*index) << index->error().message;
    auto entries = nlohmann::json::parse(**index).at("entries");
    EXPECT_TRUE(entries.contains("components-button--primary"));
    EXPECT_TRUE(entries.contains("components-button--secondary"));
    EXPECT_TRUE(entries.contains("layout-card--default"));

    auto status =
        awaitResult<WorkspaceStatus>([&](auto done) { service->status(*connection, std::move(done)); });
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_TRUE(status->storybookRunning);
    EXPECT_EQ(status->branch, "main");

    auto stopped = awaitResult<bool>([&](auto done) { service->stopStorybookAndWait(std::move(done)); });
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_TRUE(*stopped);
    // npm, its shell, the Storybook server and its helpers all end.
    spinUntil([&] { return processGroupMembers(identity).empty(); });
}

} // namespace
} // namespace morvex
