/*
 * Drives a WorkspaceHub against loopback servers and checks both ends of each exchange: what goes
 * over the wire and what the completion receives. The first tests pin how single requests treat
 * statuses, headers, bodies, types and missing tokens. The later ones pin operations that combine
 * requests with stored state, such as connecting through a link, renewing an invitation or
 * fetching a document. Tests that inspect requests over several cases clear the server's record
 * before each one, because it would otherwise add up.
 */
#include "platform/JsonWriter.h"
#include "tests/support/LoopbackListener.h"
#include "tests/workspace/client/WorkspaceHubFixture.h"
#include "tests/workspace/client/WorkspaceStandIn.h"
#include "workspace/client/WorkspaceLinks.h"

#include <limits>
#include <thread>
#include <unistd.h>

namespace morvex::test {
namespace {

using Reply = WorkspaceStandIn::Reply;

// Answers join, setup and recover alike. Its id is kMemberID in lower case, so the two match only
// as parsed values, and its name differs from those given to profileOf, so a saved profile can be
// traced to the server's reply.
const std::string kSessionReply =
    R"({"token":"fresh-token","name":"Design Team","member":{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","name":"Ada","role":"owner"}})";

class WorkspaceHubRequestTest : public WorkspaceHubFixture {
  protected:
    // Authenticated unless told otherwise, so a test that has not called giveToken gets a token
    // error here instead of a reply.
    Result<nlohmann::json> call(const std::string& path, const std::string& method,
                                std::optional<nlohmann::json> body = std::nullopt, bool authenticated = true,
                                HttpHeaders extraHeaders = {}) {
        return await<nlohmann::json>([&](auto done) {
            hub->requestJson(server.origin(), path, method, body, authenticated, extraHeaders,
                             std::move(done));
        });
    }

    WorkspaceStandIn server;
    // makeHub can run in this initializer because the base fixture, with its queue, settings and
    // secrets, is built before the members of this class. Tests that need particular profiles
    // assign a new hub.
    std::unique_ptr<WorkspaceHub> hub = makeHub();
};

TEST_F(WorkspaceHubRequestTest, RepliesByStatus) {
    giveToken(server.origin());
    const std::string generic500 =
        "Your workspace couldn’t complete this request (500). Your changes are kept on this computer.";
    struct Case {
        const char* name;
        Reply reply;
        // Set when the call has to succeed. The 204 case holds a JSON null, which is a value to
        // compare with and not the same as nullopt.
        std::optional<nlohmann::json> decoded;
        // Left empty in a failing case, it means that only the code is checked.
        std::string failure;
        std::string code;
    };
    // Success ends at 299, so 300 fails even with a valid JSON body. The 403 body holds only an
    // error string, and that text becomes the message; in the 409 body a number stands beside it,
    // and the general message with the status is used instead. Both 204 and the last 200 have
    // empty bodies, but 204 yields null, while the 200 is decoded as JSON and fails with
    // json.syntax.
    const Case cases[] = {
        {"200", {200, R"({"ok":true})"}, nlohmann::json{{"ok", true}}, "", ""},
        {"299 is success", {299, R"({"ok":true})"}, nlohmann::json{{"ok", true}}, "", ""},
        {"300 is a refusal",
         {300, R"({"ok":true})"},
         std::nullopt,
         "Your workspace couldn’t complete this request (300). Your changes are kept on this computer.",
         std::string(kWorkspaceRefused)},
        {"403 with the server's text",
         {403, R"({"error":"Only owners can do that."})"},
         std::nullopt,
         "Only owners can do that.",
         std::string(kWorkspaceRefused)},
        {"409 with a number beside the text",
         {409, R"({"error":"Conflict","revision":4})"},
         std::nullopt,
         "Your workspace couldn’t complete this request (409). Your changes are kept on this computer.",
         std::string(kWorkspaceRefused)},
        {"500 with a page",
         {500, "<html>Oops</html>", "text/html"},
         std::nullopt,
         generic500,
         std::string(kWorkspaceRefused)},
        {"204 has no body", {204, ""}, nlohmann::json(nullptr), "", ""},
        {"an empty 200 has nothing to decode", {200, ""}, std::nullopt, "", "json.syntax"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&](const auto&) { return c.reply; });
        auto result = call("members/x", "DELETE");
        if (c.decoded) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(*result, *c.decoded);
            continue;
        }
        ASSERT_FALSE(result);
        if (!c.failure.empty()) {
            EXPECT_EQ(result.error().message, c.failure);
        }
        EXPECT_EQ(result.error().code, c.code);
    }
}

// An id the server chose went into the path as it was, so one holding "/"
// named another resource. Only the request line shows it: a server's own
// parsing decodes the path before anyone sees it.
TEST_F(WorkspaceHubRequestTest, DeletionsNameTheirIdAsOnePathSegment) {
    std::uint16_t port = 0;
    // The call fills in port, so the origin can be built only after it.
    int listener = listenOnLoopback(port);
    auto origin = "http://127.0.0.1:" + std::to_string(port);
    giveToken(origin);
    std::vector<std::string> requestLines;
    std::thread responder([&] {
        // The count has to match the two deletions below: with fewer requests the thread would
        // stay in accept and the join would not return. Each reply closes its connection, so the
        // second deletion arrives through a new accept.
        for (int k = 0; k < 2; ++k) {
            int fd = ::accept(listener, nullptr, nullptr);
            std::string head;
            char buffer[1024];
            ssize_t count = 0;
            // A request can arrive in pieces, so bytes are gathered until the blank line that ends
            // the headers, or until recv reports a closed connection or an error.
            while (head.find("\r\n\r\n") == std::string::npos &&
                   (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                head.append(buffer, static_cast<std::size_t>(count));
            requestLines.push_back(head.substr(0, head.find("\r\n")));
            // A 204 has no body, so these headers are the complete reply.
            std::string_view reply = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    });
    auto withdrawn = await<void>([&](auto done) { hub->withdrawInvitation(origin, "inv/1 ?", done); });
    auto removed = await<void>([&](auto done) {
        hub->removeMember(origin, *Uuid::parse("7C9E6679-7425-40DE-944B-E07FC1F90AE7"), done);
    });
    // The thread fills requestLines without a lock, so it has to end before the vector is read.
    responder.join();
    ::close(listener);
    EXPECT_TRUE(withdrawn) << withdrawn.error().message;
    EXPECT_TRUE(removed) << removed.error().message;
    // In the invitation id "/" becomes %2F, the space %20 and "?" %3F, which keeps "inv/1 ?"
    // within one segment. The member id was parsed from upper case and goes out in lower case.
    EXPECT_EQ(requestLines,
              (std::vector<std::string>{"DELETE /invites/inv%2F1%20%3F HTTP/1.1",
                                        "DELETE /members/7c9e6679-7425-40de-944b-e07fc1f90ae7 HTTP/1.1"}));
}

TEST_F(WorkspaceHubRequestTest, DecodesTheCallersType) {
    giveToken(server.origin());
    server.setHandler([](const auto&) { return Reply{200, R"({"ok":false})"}; });
    auto ok = await<WorkspaceOK>([&](auto done) {
        hub->request<WorkspaceOK>(server.origin(), "invites/abc", "DELETE", std::nullopt, true, {},
                                  std::move(done));
    });
    // What the record says is for the caller to judge.
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_FALSE(ok->ok);

    // A single record that does not decode as a WorkspaceFile fails the whole list with
    // json.field, although the status is 200.
    server.setHandler([](const auto&) { return Reply{200, R"([{"id":"x","title":"A","revision":1}])"}; });
    auto files = await<std::vector<WorkspaceFile>>([&](auto done) {
        hub->request<std::vector<WorkspaceFile>>(server.origin(), "documents", "GET", std::nullopt, true, {},
                                                 std::move(done));
    });
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error().code, "json.field");
}

TEST_F(WorkspaceHubRequestTest, HeadersAndBodies) {
    giveToken(server.origin(), "abc");
    server.setHandler([](const auto&) { return Reply{200, "{}"}; });
    struct Case {
        const char* name;
        const char* path;
        const char* method;
        std::optional<nlohmann::json> body;
        bool authenticated;
        HttpHeaders extra;
        // In this and the other optional expectations nullopt means that the header has to be
        // absent, not merely empty.
        std::optional<std::string> authorization;
        std::optional<std::string> contentType;
        std::string sentBody;
        std::optional<std::string> vector;
    };
    // Content-Type follows the body and not the method: a POST without a body has neither. The
    // JSON object sorts its keys, so invite is sent before name although it was given after it.
    // The two spellings of the vector header count as one name, so the later v1 replaces old.
    const Case cases[] = {
        {"health goes without the token",
         "health",
         "GET",
         std::nullopt,
         false,
         {},
         std::nullopt,
         std::nullopt,
         "",
         std::nullopt},
        {"authenticated GET",
         "documents",
         "GET",
         std::nullopt,
         true,
         {},
         "Bearer abc",
         std::nullopt,
         "",
         std::nullopt},
        {"POST without body",
         "invites",
         "POST",
         std::nullopt,
         true,
         {},
         "Bearer abc",
         std::nullopt,
         "",
         std::nullopt},
        {"POST with body",
         "join",
         "POST",
         nlohmann::json{{"name", "Ada"}, {"invite", "c"}},
         false,
         {},
         std::nullopt,
         "application/json",
         R"({"invite":"c","name":"Ada"})",
         std::nullopt},
        {"extra header, last value wins", "documents/X", "GET", std::nullopt, true,
         HttpHeaders{{"X-Morvex-Vector", "old"}, {"x-morvex-vector", "v1"}}, "Bearer abc", std::nullopt, "",
         "v1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the requests of earlier cases would still be counted, and the check for
        // exactly one would fail from the second case on.
        server.clearRequests();
        ASSERT_TRUE(call(c.path, c.method, c.body, c.authenticated, c.extra));
        ASSERT_EQ(server.requests().size(), 1u);
        const auto& sent = server.requests().front();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.path, std::string("/") + c.path);
        EXPECT_EQ(sent.header("Authorization"), c.authorization);
        EXPECT_EQ(sent.header("Content-Type"), c.contentType);
        // Not a column of the table because it is the same in each case: the hub's requests carry
        // no Accept header.
        EXPECT_EQ(sent.header("Accept"), std::nullopt);
        EXPECT_EQ(sent.body, c.sentBody);
        EXPECT_EQ(sent.header("X-Morvex-Vector"), c.vector);
    }
}

TEST_F(WorkspaceHubRequestTest, NothingIsSentWithoutAToken) {
    // No token was given, so the store is empty and the call fails before anything reaches the
    // server.
    auto result = call("documents", "GET");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Join this workspace again in Settings → Workspaces to reconnect.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkspaceHubRequestTest, ABodyThatIsNotJsonIsNeverSent) {
    // JSON has no NaN, so this body cannot be written. The call is made without authentication,
    // which rules out the missing token as the reason for the failure.
    auto result =
        call("join", "POST", nlohmann::json{{"n", std::numeric_limits<double>::quiet_NaN()}}, false);
    EXPECT_FALSE(result);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkspaceHubRequestTest, TransportFailuresPassUnchanged) {
    RefusingLoopbackPort refusing;
    auto result = await<nlohmann::json>([&](auto done) {
        hub->requestJson("http://127.0.0.1:" + std::to_string(refusing.port()), "health", "GET", std::nullopt,
                         false, {}, std::move(done));
    });
    ASSERT_FALSE(result);
    // The HTTP layer's own code reaches the caller. It does not become kWorkspaceRefused, the code
    // for error statuses in replies that did arrive.
    EXPECT_EQ(result.error().code, kHttpConnectionRefused);
}

// The kind of link decides both the path and the field that carries its code: an invitation goes
// to /join as invite, while setup and recovery codes go to their own paths as secret.
TEST_F(WorkspaceHubRequestTest, ConnectRedeemsEachKindOfLink) {
    struct Case {
        const char* name;
        std::string link;
        const char* path;
        nlohmann::json body;
    };
    const std::string origin = server.origin();
    const std::string host = origin.substr(std::string("http://").size());
    // The web link has spaces before it and a newline after it, which connect has to accept. The
    // spaces in the name " Ada " are kept and sent as typed.
    const Case cases[] = {
        {"join by web link",
         "  http://localhost:" + host.substr(host.find(':') + 1) + "/#invite=inv1\n",
         "/join",
         {{"invite", "inv1"}, {"name", " Ada "}}},
        {"setup",
         "morvex-workspace://setup?server=" + origin + "&code=set1",
         "/setup",
         {{"secret", "set1"}, {"name", " Ada "}}},
        {"recover",
         "morvex-workspace://recover?server=" + origin + "&code=rec1",
         "/recover",
         {{"secret", "rec1"}, {"name", " Ada "}}},
    };
    server.setHandler([&](const auto&) { return Reply{200, kSessionReply}; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The settings are shared by all rounds, so the explicit empty list keeps earlier
        // connections out of this hub, and the single one found below has to come from this
        // connect.
        auto fresh = makeHub({.profiles = std::vector<WorkspaceConnectionProfile>{}});
        auto connected = await<void>([&](auto done) { fresh->connect(c.link, " Ada ", std::move(done)); });
        ASSERT_TRUE(connected) << connected.error().message;
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].path, c.path);
        // Redeeming a link is how the hub obtains a token, so the request goes without one.
        EXPECT_EQ(server.requests()[0].header("Authorization"), std::nullopt);
        // Parsed before comparing, so the order of the keys in the sent text does not matter.
        EXPECT_EQ(*parseJson(server.requests()[0].body), c.body);
        ASSERT_EQ(fresh->connections().size(), 1u);
        EXPECT_EQ(fresh->connections()[0].name, "Design Team");
        EXPECT_EQ(fresh->connections()[0].member.id, kMemberID);
        // Looked up under the saved origin, because the web link says localhost, which need not be
        // how server.origin() spells the host.
        EXPECT_EQ(storedToken(fresh->connections()[0].origin), "fresh-token");
    }
}

// Recovering a workspace that is already saved replaces its profile instead of adding one. The
// list stays at two entries, and the recovered one moves from second place to first and takes the
// server's name.
TEST_F(WorkspaceHubRequestTest, ConnectSavesTheWorkspaceFirstAndSelectsIt) {
    const std::string origin = server.origin();
    server.setHandler([&](const auto&) { return Reply{200, kSessionReply}; });
    hub = makeHub({.profiles = std::vector{profileOf("https://a.example"), profileOf(origin, "Old name")}});
    hub->setIncomingLink("morvex-workspace://recover?server=" + origin + "&code=r");
    // With an older token in place, the later check shows that it is overwritten and not kept.
    giveToken(origin, "old-token");

    auto recovered =
        await<void>([&](auto done) { hub->connect(hub->incomingLink(), "Ada", std::move(done)); });

    ASSERT_TRUE(recovered) << recovered.error().message;
    ASSERT_EQ(hub->connections().size(), 2u);
    EXPECT_EQ(hub->connections()[0].origin, origin);
    EXPECT_EQ(hub->connections()[0].name, "Design Team");
    EXPECT_EQ(hub->connections()[1].origin, "https://a.example");
    EXPECT_EQ(hub->selectedID(), origin);
    // A successful connect uses up the incoming link; after a failed one it stays, as
    // ConnectFailuresChangeNothing checks.
    EXPECT_EQ(hub->incomingLink(), "");
    EXPECT_EQ(storedToken(origin), "fresh-token");
    EXPECT_EQ(defaults.string(std::string(WorkspaceHub::kSelectedKey)), origin);
    // Reads the list back from the settings and compares it whole, order included, so the copy in
    // memory and the stored one cannot drift apart unnoticed.
    auto stored = WorkspaceJson<std::vector<WorkspaceConnectionProfile>>::decode(
        *defaults.value(std::string(WorkspaceHub::kConnectionsKey)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, hub->connections());
}

// After each failure the saved list, the selection, the incoming link and the stored token have to
// be as before. The request count shows how far the attempt got: 0 when this server was not asked,
// 1 when it was.
TEST_F(WorkspaceHubRequestTest, ConnectFailuresChangeNothing) {
    const std::string origin = server.origin();
    const std::string already =
        "You’re already connected to this workspace. Choose it in Your workspaces. To "
        "change identities, disconnect first.";
    struct Case {
        const char* name;
        std::string link;
        Reply reply;
        bool secretsFail;
        std::string failure;
        std::size_t requests;
    };
    // Join and setup stop at a saved origin before any request, while recover goes ahead. The
    // third link names another port, so this server sees nothing, and its message is left
    // unchecked. When the token cannot be stored, the server has already answered with a session,
    // yet the profile must not take the new name.
    const Case cases[] = {
        {"join of a saved origin",
         "morvex-workspace://join?server=" + origin + "&invite=i",
         {},
         false,
         already,
         0},
        {"setup of a saved origin",
         "morvex-workspace://setup?server=" + origin + "&code=c",
         {},
         false,
         already,
         0},
        {"server refuses", "morvex-workspace://join?server=http://localhost:1&invite=i", {}, false, "", 0},
        {"refusal text",
         "morvex-workspace://recover?server=" + origin + "&code=c",
         {403, R"({"error":"This recovery code was used."})"},
         false,
         "This recovery code was used.",
         1},
        {"token cannot be stored",
         "morvex-workspace://recover?server=" + origin + "&code=c",
         {200, kSessionReply},
         true,
         "Morvex couldn’t update your workspace access in the keyring.",
         1},
        {"not a link", "nothing here", {}, false, "Paste the invitation your teammate shared with you.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.setHandler([&](const auto&) { return c.reply; });
        secrets.items.clear();
        secrets.failing = false;
        giveToken(origin, "old-token");
        secrets.failing = c.secretsFail;
        hub = makeHub({.profiles = std::vector{profileOf(origin, "Saved")}});
        // Cleared by hand so that the later check starts from a known state, whatever the new hub
        // selected.
        hub->setSelectedID(std::nullopt);
        hub->setIncomingLink("kept");

        auto result = await<void>([&](auto done) { hub->connect(c.link, "Ada", std::move(done)); });

        ASSERT_FALSE(result);
        if (!c.failure.empty()) {
            EXPECT_EQ(result.error().message, c.failure);
        }
        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(hub->connections(), std::vector{profileOf(origin, "Saved")});
        EXPECT_EQ(hub->selectedID(), std::nullopt);
        EXPECT_EQ(hub->incomingLink(), "kept");
        // A failing store refuses reads too, so it has to work again before the old token can be
        // looked up.
        secrets.failing = false;
        EXPECT_EQ(storedToken(origin), "old-token");
    }
}

// A previous link is returned only after the server confirms it. The hub looks for a code in the
// link, asks /health whether checks are offered, asks about the code and otherwise posts a new
// invitation; the expected lines show where each case leaves that path.
TEST_F(WorkspaceHubRequestTest, ValidInvitationAsksOnlyWhatItMust) {
    giveToken(server.origin());
    const std::string previous = "https://w.example/i#invite=old-code";
    // The check names the invitation by a hash, so old-code itself does not appear in the request
    // line.
    const std::string hashPath = "/invites/" + invitationHash("old-code");
    struct Case {
        const char* name;
        std::optional<std::string> previous;
        // This and status are the reply bodies for /health and the hash path. They are empty where
        // the expected lines show that the request is not made.
        std::string health;
        std::string status;
        std::vector<std::string> lines;
        std::string returned;
    };
    // In the second case the code sits in the query and not after "#", so it is not found and the
    // hub goes straight to a new invitation. A health reply without invitationStatus counts as not
    // offering checks, so one more request leads to the same result.
    const Case cases[] = {
        {"no previous invitation", std::nullopt, "", "", {"POST /invites"}, "https://w.example/i#invite=new"},
        {"previous without a code in its fragment",
         std::string("morvex-workspace://join?invite=x"),
         "",
         "",
         {"POST /invites"},
         "https://w.example/i#invite=new"},
        {"server does not announce invitation checks",
         previous,
         R"({"webShares":2})",
         "",
         {"GET /health", "POST /invites"},
         "https://w.example/i#invite=new"},
        {"still valid",
         previous,
         R"({"invitationStatus":true})",
         R"({"valid":true})",
         {"GET /health", "GET " + hashPath},
         previous},
        {"no longer valid",
         previous,
         R"({"invitationStatus":true})",
         R"({"valid":false})",
         {"GET /health", "GET " + hashPath, "POST /invites"},
         "https://w.example/i#invite=new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // Paths other than the two fixed ones get the status body, so even a wrong hash would be
        // answered; the comparison of recorded lines is what catches it.
        server.setHandler([&](const WorkspaceStandIn::Request& request) {
            if (request.path == "/health") return Reply{200, c.health};
            if (request.path == "/invites")
                return Reply{200, R"({"id":"1","url":"https://w.example/i#invite=new"})"};
            return Reply{200, c.status};
        });
        auto link = await<std::string>(
            [&](auto done) { hub->validInvitation(c.previous, server.origin(), std::move(done)); });
        ASSERT_TRUE(link) << link.error().message;
        EXPECT_EQ(*link, c.returned);
        EXPECT_EQ(server.lines(), c.lines);
    }
    // The cases build their expected path with invitationHash itself and would accept a hash of
    // another length, so its 64 characters are pinned here.
    EXPECT_EQ(hashPath.size(), std::string("/invites/").size() + 64);
}

TEST_F(WorkspaceHubRequestTest, AFailedInvitationCheckFailsTheWholeOperation) {
    giveToken(server.origin());
    // An error from /health is not taken to mean that checks are not offered. The hub stops there,
    // so no new invitation is posted.
    server.setHandler([](const auto&) { return Reply{503, ""}; });
    auto link = await<std::string>([&](auto done) {
        hub->validInvitation("https://w.example/i#invite=c", server.origin(), std::move(done));
    });
    ASSERT_FALSE(link);
    EXPECT_EQ(server.lines(), std::vector<std::string>{"GET /health"});
}

TEST_F(WorkspaceHubRequestTest, DocumentSendsTheVectorOnlyWhenGiven) {
    giveToken(server.origin());
    server.setHandler([](const auto&) {
        return Reply{200, R"({"state":"S","title":"Canvas","revision":12})"};
    });
    const auto id = *Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    for (std::optional<std::string> vector :
         {std::optional<std::string>(), std::optional<std::string>("AAE=")}) {
        SCOPED_TRACE(vector.value_or("no vector"));
        server.clearRequests();
        auto envelope = await<WorkspaceEnvelope>(
            [&](auto done) { hub->document(server.origin(), id, vector, std::move(done)); });
        ASSERT_TRUE(envelope) << envelope.error().message;
        EXPECT_EQ(*envelope, (WorkspaceEnvelope{"S", "Canvas", 12}));
        ASSERT_EQ(server.requests().size(), 1u);
        // A document path spells the id in upper case although it was parsed from lower case,
        // whereas removing a member sends it in lower case.
        EXPECT_EQ(server.requests()[0].path, "/documents/6F9619FF-8B86-D011-B42D-00C04FC964FF");
        // Both sides are optionals, so in the round without a vector the header has to be missing
        // altogether, and in the other AAE= has to arrive unchanged.
        EXPECT_EQ(server.requests()[0].header("X-Morvex-Vector"), vector);
    }
}

} // namespace
} // namespace morvex::test
