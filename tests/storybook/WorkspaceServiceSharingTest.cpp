/*
 * Runs several WorkspaceService objects, each playing one tab, against one registry to show how
 * they share a preview server. The fixture hands its tabs the same queue, overlay and registry, so
 * a server started by one tab becomes a registry entry with a list of users that another tab can
 * join. The tests then read the registry's entries and the overlay's counter to see what a start
 * or a release did. The servers are real processes running a sleeping script, so a test that ends
 * one has to poll until it is gone.
 */
#include "document/CanvasNodeAccessors.h"
#include "platform/Defaults.h"
#include "storybook/StartCommandTrust.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/StorybookAddress.h"
#include "storybook/WorkspaceError.h"
#include "storybook/WorkspaceService.h"
#include "tests/storybook/ProjectTestSupport.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::awaitResult;
using test::spinUntil;

// The registry's side of sharing, kept in memory: records with their users,
// a server stopped when its last user lets go.
class TestRegistry final : public PreviewServerRegistry {
  public:
    struct Entry {
        PreviewServerRecord record;
        std::string designRoot;
        std::vector<Uuid> users;
    };

    std::optional<PreviewServerRecord> acquire(const WorkspaceConnection& workspace,
                                               const fs::path& designRoot, const Uuid& user) override {
        // Address and design root must both match, and the root is compared as text, so two
        // spellings of one folder count as different servers. The user is added without looking
        // for an earlier entry; release removes all copies of it at once.
        for (auto& entry : entries)
            if (entry.record.address == workspace.storybookURL && entry.designRoot == designRoot.string()) {
                entry.users.push_back(user);
                return entry.record;
            }
        return std::nullopt;
    }
    Result<Uuid> registerServer(const ProcessIdentity& process, const WorkspaceConnection& workspace,
                                const fs::path& designRoot, const fs::path& log, const Uuid& user) override {
        // The refused process is already running, so it is kept for the test to check that the
        // service ends it.
        if (refuseRegistration) {
            refused = process;
            return fail("Could not write the registry.");
        }
        // The process list starts with one element. release, isRunning and the fixture's
        // destructor call front() on it, so an entry must not have an empty list.
        Entry entry{{Uuid::random(),
                     storybookRootURL(workspace).string(),
                     workspace.storybookURL,
                     log.string(),
                     {process}},
                    designRoot.string(),
                    {user}};
        entries.push_back(entry);
        return entry.record.id;
    }
    void release(const Uuid& record, const Uuid& user, bool) override {
        auto entry = find(record);
        if (!entry) return;
        std::erase(entry->users, user);
        if (!entry->users.empty()) return;
        // The signal goes out before the erase because `entry` points into the vector and would
        // dangle afterwards.
        signalProcessGroup(entry->record.processes.front(), SIGTERM);
        std::erase_if(entries, [&](const Entry& other) { return other.record.id == record; });
    }
    bool isRunning(const Uuid& record) const override {
        auto entry = find(record);
        return entry && entry->record.processes.front().isAlive();
    }
    bool containsRecord(const Uuid& record) const override { return find(record) != nullptr; }
    std::optional<PreviewServerRecord> record(const Uuid& record) const override {
        auto entry = find(record);
        return entry ? std::optional(entry->record) : std::nullopt;
    }

    std::vector<Entry> entries;
    bool refuseRegistration = false;
    std::optional<ProcessIdentity> refused;

  private:
    // The pointer is into `entries` and holds only until that vector grows or shrinks. The cast
    // lets release edit the users through the same lookup that the const queries use.
    Entry* find(const Uuid& id) const {
        for (auto& entry : entries)
            if (entry.record.id == id) return const_cast<Entry*>(&entry);
        return nullptr;
    }
};

// A design-page overlay that writes a marked main config into the design root.
class TestOverlay final : public PreviewOverlay {
  public:
    static constexpr const char* kMarker = "// overlay revision 2\n";
    bool hasCurrentOverlay(const fs::path& designRoot) const override {
        std::ifstream file(designRoot / ".storybook/main.ts");
        std::string first;
        std::getline(file, first);
        // getline drops the newline, so it is put back before the comparison. A missing file
        // leaves `first` empty, which gives "\n" and counts as no current overlay.
        return first + "\n" == kMarker;
    }
    Result<fs::path> preparePreview(const WorkspaceConnection&, const fs::path& designRoot) override {
        // Counts the writes, so that a test can tell a reused server from a restarted one.
        ++prepared;
        test::writeText(designRoot / ".storybook/main.ts", std::string(kMarker) + "export default {};\n");
        return designRoot / ".storybook";
    }
    int prepared = 0;
};

class WorkspaceServiceSharingTest : public ::testing::Test {
  protected:
    WorkspaceServiceSharingTest() {
        folder = test::makeTempFolder("shared");
        test::makeStorybookHost(folder);
        designRoot = folder / ".morvex/design-pages";
        // exec turns the shell into the sleep, so the pid that start reports is the sleeping
        // process itself.
        test::makeExecutable(folder / "serve.sh", "#!/bin/sh\nexec sleep 300\n");
        connection = {"shared", folder.string(), std::nullopt, ".", "http://127.0.0.1:41900", {"./serve.sh"}};
        // Without this the service refuses to run the command. EXPECT is used because ASSERT
        // returns a value-less result, which a constructor does not allow.
        EXPECT_TRUE(StartCommandTrust(Defaults::shared()).confirm(connection.startCommand, folder));
    }
    ~WorkspaceServiceSharingTest() override {
        // Ends servers that a failed test left behind, which would otherwise sleep on for up to
        // 300 seconds.
        for (auto& entry : registry->entries)
            signalProcessGroup(entry.record.processes.front(), SIGTERM);
    }
    std::shared_ptr<WorkspaceService> makeTab() {
        return WorkspaceService::create({.queue = queue,
                                         .indexProbe = std::make_shared<StoryIndexFetcher>(queue),
                                         .overlay = overlay,
                                         .registry = registry});
    }
    Result<int> start(WorkspaceService& service) {
        return awaitResult<int>(
            [&](auto done) { service.startStorybook(connection, designRoot, std::move(done)); });
    }

    GLibMainQueue queue;
    std::shared_ptr<TestRegistry> registry = std::make_shared<TestRegistry>();
    std::shared_ptr<TestOverlay> overlay = std::make_shared<TestOverlay>();
    fs::path folder;
    fs::path designRoot;
    WorkspaceConnection connection;
};

TEST_F(WorkspaceServiceSharingTest, ASecondTabAdoptsTheFirstTabsServer) {
    auto first = makeTab();
    auto second = makeTab();
    auto pid = start(*first);
    ASSERT_TRUE(pid) << pid.error().message;
    ASSERT_EQ(registry->entries.size(), 1u);
    EXPECT_EQ(registry->entries[0].record.processes.front().pid, *pid);

    // Adopting adds the second tab as a user without launching anything: it counts as an owner
    // although it has no process object.
    second->adoptManagedStorybook(connection, designRoot);
    EXPECT_TRUE(second->isManagedStorybookRunning());
    EXPECT_TRUE(second->ownsStorybookServer());
    EXPECT_EQ(second->storybookProcess(), nullptr);
    EXPECT_EQ(registry->entries[0].users.size(), 2u);

    // Starting from the second tab reuses the server; nothing new runs.
    auto again = start(*second);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *pid);
    EXPECT_EQ(registry->entries.size(), 1u);
    // Still one, since the second start found the overlay current and did not write it again.
    EXPECT_EQ(overlay->prepared, 1);

    // The first tab closing leaves the server to the second.
    first->releaseStorybook(false);
    EXPECT_TRUE(second->isManagedStorybookRunning());
    // Copied now, because the last release removes the entry that holds it.
    auto identity = registry->entries[0].record.processes.front();
    second->releaseStorybook(true);
    EXPECT_TRUE(registry->entries.empty());
    spinUntil([&] { return !identity.isAlive(); });
}

TEST_F(WorkspaceServiceSharingTest, AChangedOverlayRestartsTheServer) {
    auto tab = makeTab();
    auto first = start(*tab);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_FALSE(tab->needsPreviewOverlay(connection, designRoot));
    // The overlay was written to the design root alone, so the project folder still lacks the
    // marker line.
    EXPECT_TRUE(tab->needsPreviewOverlay(connection, folder));
    // The first line now says revision 1 while kMarker says revision 2, so the running server's
    // overlay counts as outdated.
    test::writeText(designRoot / ".storybook/main.ts", "// overlay revision 1\n");
    EXPECT_TRUE(tab->needsPreviewOverlay(connection, designRoot));
    auto old = registry->entries[0].record.processes.front();

    auto second = start(*tab);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_NE(*second, *first);
    EXPECT_EQ(overlay->prepared, 2);
    // The restart replaced the old entry: the count stays at one although the pid changed.
    ASSERT_EQ(registry->entries.size(), 1u);
    spinUntil([&] { return !old.isAlive(); });
    EXPECT_FALSE(tab->needsPreviewOverlay(connection, designRoot));
    tab->releaseStorybook(true);
}

TEST_F(WorkspaceServiceSharingTest, AServerThatCannotBeRecordedIsStopped) {
    registry->refuseRegistration = true;
    auto tab = makeTab();
    auto started = start(*tab);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "Could not write the registry.");
    EXPECT_FALSE(tab->ownsStorybookServer());
    // The failed start must leave no trace: neither the tab nor the address lookup may claim a
    // server.
    EXPECT_EQ(WorkspaceService::managedOwner(connection.storybookURL), nullptr);
    ASSERT_TRUE(registry->refused);
    spinUntil([&] { return !registry->refused->isAlive(); });
}

} // namespace
} // namespace morvex
