#include "tests/workspace/client/WorkspaceHubFixture.h"

namespace morvex::test {
namespace {

using Profiles = std::vector<WorkspaceConnectionProfile>;

std::vector<std::string> originsOf(const Profiles& profiles) {
    std::vector<std::string> origins;
    for (const auto& profile : profiles)
        origins.push_back(profile.origin);
    return origins;
}

class WorkspaceHubTest : public WorkspaceHubFixture {};

TEST_F(WorkspaceHubTest, StartUpSelection) {
    struct Case {
        const char* name;
        std::optional<Profiles> stored;
        std::optional<std::string> storedSelection;
        std::vector<std::string> connections;
        std::optional<std::string> selectedID;
        bool selectsProfile;
    };
    const Case cases[] = {
        {"fresh install", std::nullopt, std::nullopt, {}, std::nullopt, false},
        {"first connection when none stored",
         Profiles{profileOf("https://a.example"), profileOf("https://b.example")},
         std::nullopt,
         {"https://a.example", "https://b.example"},
         "https://a.example",
         true},
        {"stored selection kept",
         Profiles{profileOf("https://a.example"), profileOf("https://b.example")},
         "https://b.example",
         {"https://a.example", "https://b.example"},
         "https://b.example",
         true},
        {"stored selection of a forgotten origin",
         Profiles{profileOf("https://a.example")},
         "https://gone.example",
         {"https://a.example"},
         "https://gone.example",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults.remove(std::string(WorkspaceHub::kConnectionsKey)));
        ASSERT_TRUE(defaults.remove(std::string(WorkspaceHub::kSelectedKey)));
        if (c.stored) storeConnections(*c.stored);
        if (c.storedSelection) {
            ASSERT_TRUE(defaults.set(std::string(WorkspaceHub::kSelectedKey), *c.storedSelection));
        }

        auto hub = makeHub();
        EXPECT_EQ(originsOf(hub->connections()), c.connections);
        EXPECT_EQ(hub->selectedID(), c.selectedID);
        EXPECT_EQ(hub->selected() != nullptr, c.selectsProfile);
        EXPECT_EQ(defaults.string(std::string(WorkspaceHub::kSelectedKey)), c.selectedID);
        EXPECT_EQ(hub->incomingLink(), "");
        EXPECT_FALSE(hub->showSettings());
    }
}

TEST_F(WorkspaceHubTest, GivenProfilesReplaceTheStoredOnes) {
    storeConnections({profileOf("https://a.example")});
    auto hub = makeHub({.profiles = Profiles{profileOf("https://given.example")}});
    EXPECT_EQ(originsOf(hub->connections()), std::vector<std::string>{"https://given.example"});
    EXPECT_EQ(hub->selectedID(), "https://given.example");
}

TEST_F(WorkspaceHubTest, UnreadableConnectionsStartEmptyAndAreKeptAsideWhenTheListIsWritten) {
    auto good = toJson(profileOf("https://a.example"));
    nlohmann::json stored = nlohmann::json::array({good, {{"origin", "https://b.example"}}});
    ASSERT_TRUE(defaults.set(std::string(WorkspaceHub::kConnectionsKey), stored));

    auto hub = makeHub();
    EXPECT_TRUE(hub->connections().empty());
    EXPECT_EQ(defaults.value(std::string(WorkspaceHub::kConnectionsKey)), stored);

    // Any change writes the list; the entries that could not be read survive it.
    hub->forget(profileOf("https://other.example"));
    EXPECT_EQ(defaults.value(std::string(WorkspaceHub::kConnectionsKey)), nlohmann::json::array());
    EXPECT_EQ(defaults.value("Workspace.connections.unreadable"), stored);
}

TEST_F(WorkspaceHubTest, ForgetMovesTheSelectionOnlyWhenItNamedTheForgottenWorkspace) {
    struct Case {
        const char* name;
        Profiles saved;
        std::string selected;
        std::string forgotten;
        std::vector<std::string> remaining;
        std::optional<std::string> selectedAfter;
    };
    const Profiles three{profileOf("https://a.example"), profileOf("https://b.example"),
                         profileOf("https://c.example")};
    const Case cases[] = {
        {"selected of three",
         three,
         "https://b.example",
         "https://b.example",
         {"https://a.example", "https://c.example"},
         "https://a.example"},
        {"not selected",
         three,
         "https://a.example",
         "https://c.example",
         {"https://a.example", "https://b.example"},
         "https://a.example"},
        {"the last one",
         {profileOf("https://a.example")},
         "https://a.example",
         "https://a.example",
         {},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto hub = makeHub({.profiles = c.saved});
        hub->setSelectedID(c.selected);
        giveToken(c.forgotten);
        int changes = 0;
        auto subscription = hub->connectionsChanged.add([&] { ++changes; });

        hub->forget(profileOf(c.forgotten));

        EXPECT_EQ(originsOf(hub->connections()), c.remaining);
        EXPECT_EQ(hub->selectedID(), c.selectedAfter);
        EXPECT_EQ(defaults.string(std::string(WorkspaceHub::kSelectedKey)), c.selectedAfter);
        EXPECT_TRUE(runMainContextUntil([&] { return !storedToken(c.forgotten); }))
            << "the keyring item goes, off the main thread";
        EXPECT_EQ(changes, 1);
        auto stored =
            WorkspaceJson<Profiles>::decode(*defaults.value(std::string(WorkspaceHub::kConnectionsKey)));
        ASSERT_TRUE(stored);
        EXPECT_EQ(originsOf(*stored), c.remaining);
    }
}

TEST_F(WorkspaceHubTest, ForgetDropsOnlyThatOriginsAssetKeys) {
    auto hub =
        makeHub({.profiles = Profiles{profileOf("http://localhost:80"), profileOf("http://localhost:8080")}});
    hub->recordUploadedAssets("http://localhost:80", {"a.png"});
    hub->recordUploadedAssets("http://localhost:8080", {"b.png"});
    // Removing the token fails, yet the workspace is forgotten all the same.
    secrets.failing = true;

    hub->forget(profileOf("http://localhost:80"));

    EXPECT_EQ(hub->uploadedAssetKeys(), std::set<std::string>{"http://localhost:8080/b.png"});
    EXPECT_EQ(originsOf(hub->connections()), std::vector<std::string>{"http://localhost:8080"});
}

TEST_F(WorkspaceHubTest, ReceiveTakesOnlyJoinSetupAndRecoverLinks) {
    struct Case {
        const char* url;
        bool taken;
    };
    const Case cases[] = {
        {"morvex-workspace://join?server=https://w.example&invite=x", true},
        {"morvex-workspace://setup?server=https://w.example&code=x", true},
        {"morvex-workspace://recover?server=https://w.example&code=x", true},
        {"morvex-workspace://open?server=https://w.example&file=x", false},
        {"morvex-workspace://elsewhere", false},
        {"https://w.example/#invite=x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto hub = makeHub();
        int activations = 0;
        auto subscription = hub->activationRequested.add([&] { ++activations; });
        EXPECT_EQ(hub->receive(c.url), c.taken);
        EXPECT_EQ(hub->incomingLink(), c.taken ? c.url : "");
        EXPECT_EQ(hub->showSettings(), c.taken);
        EXPECT_EQ(activations, c.taken ? 1 : 0);
    }
}

TEST_F(WorkspaceHubTest, TokenComesFromTheProviderOrTheSecretStore) {
    const std::string rejoin = "Join this workspace again in Settings → Workspaces to reconnect.";
    giveToken("https://a.example", "stored");
    giveToken("https://bad.example", std::string("\xff\xfe", 2));

    auto hub = makeHub();
    auto tokenOf = [&](WorkspaceHub& hub, const std::string& origin) {
        return await<std::string>([&](auto done) { hub.token(origin, std::move(done)); });
    };
    EXPECT_EQ(tokenOf(*hub, "https://a.example"), "stored");
    for (const char* origin : {"https://never.example", "https://bad.example", "https://a.example/"}) {
        SCOPED_TRACE(origin);
        auto token = tokenOf(*hub, origin);
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error().message, rejoin);
        EXPECT_EQ(token.error().code, kWorkspaceNoToken);
    }

    // With a provider the secret store is never consulted, even when it fails.
    secrets.failing = true;
    auto provided = makeHub({.tokenProvider = [](const std::string& origin) -> Result<std::string> {
        if (origin == "https://p.example") return std::string("provided");
        return fail("No token here.", "test");
    }});
    EXPECT_EQ(tokenOf(*provided, "https://p.example"), "provided");
    EXPECT_EQ(tokenOf(*provided, "https://a.example").error().message, "No token here.");
}

TEST_F(WorkspaceHubTest, SocketRequest) {
    giveToken("https://w.example", "tok");
    giveToken("http://127.0.0.1:8787", "tok");
    giveToken("https://w.example/base/", "tok");
    auto hub = makeHub();
    const auto id = *Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    struct Case {
        const char* origin;
        const char* url;
    };
    const Case cases[] = {
        {"https://w.example", "wss://w.example/documents/6F9619FF-8B86-D011-B42D-00C04FC964FF/live"},
        {"http://127.0.0.1:8787", "ws://127.0.0.1:8787/documents/6F9619FF-8B86-D011-B42D-00C04FC964FF/live"},
        {"https://w.example/base/",
         "wss://w.example/base/documents/6F9619FF-8B86-D011-B42D-00C04FC964FF/live"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        // The first ask starts reading the token; the live transport asks again.
        auto first = hub->socket(c.origin, id);
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error().code, kWorkspaceTokenPending);
        Result<WorkspaceSocketRequest> request = first;
        ASSERT_TRUE(runMainContextUntil([&] {
            request = hub->socket(c.origin, id);
            return request || request.error().code != kWorkspaceTokenPending;
        }));
        ASSERT_TRUE(request) << request.error().message;
        EXPECT_EQ(request->url, c.url);
        EXPECT_EQ(request->timeout, std::chrono::seconds(60));
        EXPECT_EQ(request->headers,
                  (HttpHeaders{{"Authorization", "Bearer tok"}, {"X-Morvex-Live-Protocol", "2"}}));
    }

    Result<WorkspaceSocketRequest> missing = std::unexpected(Error{});
    ASSERT_TRUE(runMainContextUntil([&] {
        missing = hub->socket("https://never.example", id);
        return missing || missing.error().code != kWorkspaceTokenPending;
    }));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, kWorkspaceNoToken);
}

} // namespace
} // namespace morvex::test
