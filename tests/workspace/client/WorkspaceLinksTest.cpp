#include "workspace/client/WorkspaceLinks.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

constexpr const char* kNotALink = "Paste the invitation your teammate shared with you.";
constexpr const char* kIncomplete = "This invitation is incomplete.";
constexpr const char* kNotSecure = "Use a secure Morvex workspace invitation.";
constexpr const char* kNoCode =
    "Ask the workspace owner for an invitation link. An address alone doesn’t grant access.";

TEST(WorkspaceLinksTest, ReadsEachLinkFormOrSaysWhatIsWrong) {
    using enum WorkspaceLinkAction;
    struct Case {
        const char* link;
        WorkspaceLinkAction action = join;
        const char* origin = "";
        const char* code = "";
        const char* failure = nullptr;
    };
    const Case cases[] = {
        {"  morvex-workspace://join?server=https%3A%2F%2Fw.example&invite=abc\n", join, "https://w.example",
         "abc"},
        {"morvex-workspace://setup?server=https://w.example&code=s1", setup, "https://w.example", "s1"},
        // Pasted with the no-break and ideographic spaces chats put around links.
        {"\u00a0morvex-workspace://setup?server=https://w.example&code=s2\u3000", setup, "https://w.example",
         "s2"},
        {"morvex-workspace://recover?code=r1&server=https://w.example/", recover, "https://w.example/", "r1"},
        {"morvex-workspace://anything?server=https://w.example&invite=a%20b", join, "https://w.example",
         "a b"},
        {"morvex-workspace:?server=https://w.example&invite=x", join, "https://w.example", "x"},
        // A setup link carries "code", never "invite".
        {"morvex-workspace://setup?server=https://w.example&invite=x", setup, "", "", kNoCode},
        {"morvex-workspace://open?server=https://w.example&file=6F9619FF-8B86-D011-B42D-00C04FC964FF", join,
         "", "", kNoCode},
        {"morvex-workspace://join?server=https://w.example&invite=&invite=second", join, "", "", kNoCode},
        {"morvex-workspace://join?server=https://w.example&invite", join, "", "", kNoCode},
        {"morvex-workspace://join?invite=abc", join, "", "", kIncomplete},
        {"morvex-workspace://join", join, "", "", kIncomplete},
        {"morvex-workspace://join?server=&invite=x", join, "", "", kIncomplete},
        {"morvex-workspace://join?server=https://w.example/team&invite=x", join, "", "", kNotSecure},
        {"morvex-workspace://join?server=https%3A%2F%2Fw.example%3Fa%3D1&invite=x", join, "", "", kNotSecure},
        {"morvex-workspace://join?server=http://w.example&invite=x", join, "", "", kNotSecure},
        {"https://w.example/welcome?ref=1#invite=abc&x=1", join, "https://w.example", "abc"},
        {"http://localhost:8787/#invite=abc", join, "http://localhost:8787", "abc"},
        {"http://[::1]:8787#invite=abc", join, "http://[::1]:8787", "abc"},
        {"http://192.168.1.5:8787/#invite=abc", join, "", "", kNotSecure},
        {"https://user:secret@w.example/#invite=abc", join, "", "", kNotSecure},
        {"ftp://w.example/#invite=abc", join, "", "", kNotSecure},
        {"https://w.example", join, "", "", kNoCode},
        {"https://w.example/#other=1", join, "", "", kNoCode},
        {"", join, "", "", kNotALink},
        {" \n\t", join, "", "", kNotALink},
        {"two words", join, "", "", kNotALink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto read = readWorkspaceLink(c.link);
        if (c.failure) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message, c.failure);
            continue;
        }
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(*read, (WorkspaceLinkRedemption{c.action, c.origin, c.code}));
    }
}

TEST(WorkspaceLinksTest, SecureOrigins) {
    struct Case {
        const char* origin;
        bool secure;
    };
    const Case cases[] = {
        {"https://w.example", true},     {"https://w.example/", true},   {"https://w.example:8443", true},
        {"http://localhost:8787", true}, {"http://127.0.0.1", true},     {"http://[::1]:3000/", true},
        {"http://w.example", false},     {"https://w.example/a", false}, {"https://w.example?x=1", false},
        {"https://w.example#f", false},  {"https://u@w.example", false}, {"https://", false},
        {"ws://localhost", false},       {"w.example", false},           {"http://localhost.evil", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(isSecureWorkspaceOrigin(c.origin), c.secure);
    }
}

TEST(WorkspaceLinksTest, EndpointAddresses) {
    struct Case {
        const char* origin;
        const char* path;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"https://w.example", "health", "https://w.example/health"},
        {"https://w.example/", "health", "https://w.example/health"},
        {"https://w.example/base", "documents/ID/live", "https://w.example/base/documents/ID/live"},
        {"http://127.0.0.1:8787", "invites/a b%", "http://127.0.0.1:8787/invites/a%20b%25"},
        {"http://[::1]:8787", "members", "http://[::1]:8787/members"},
        {"not a url", "health", std::nullopt},
        {"http://127.0.0.1:8787", "invites/../members/ID", std::nullopt},
        {"http://127.0.0.1:8787", "invites/./ID", std::nullopt},
        {"http://127.0.0.1:8787", "invites/..x", "http://127.0.0.1:8787/invites/..x"},
        {"http://127.0.0.1:8787", "invites/a%2Fb%zz", "http://127.0.0.1:8787/invites/a%2Fb%25zz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.origin) + " + " + c.path);
        EXPECT_EQ(workspaceEndpointURL(c.origin, c.path), c.url);
    }
}

// An id the server chose is one segment of the path, whatever it holds.
TEST(WorkspaceLinksTest, ServerChosenIdsStayOneSegment) {
    struct Case {
        const char* id;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"inv-1_a.b~", "https://w.example/invites/inv-1_a.b~"},
        {"a/b", "https://w.example/invites/a%2Fb"},
        {"../members", "https://w.example/invites/..%2Fmembers"},
        {"%2F", "https://w.example/invites/%252F"},
        {"a b?c#d", "https://w.example/invites/a%20b%3Fc%23d"},
        {"é", "https://w.example/invites/%C3%A9"},
        {"..", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(workspaceEndpointURL("https://w.example", "invites/" + workspacePathSegment(c.id)), c.url);
    }
}

TEST(WorkspaceLinksTest, SettingsLinks) {
    struct Case {
        const char* url;
        bool taken;
    };
    const Case cases[] = {
        {"morvex-workspace://join?server=https://w.example&invite=x", true},
        {"morvex-workspace://setup?server=https://w.example&code=x", true},
        {"morvex-workspace://recover", true},
        {"morvex-workspace://open?server=https://w.example&file=x", false},
        {"morvex-workspace://other", false},
        {"https://join/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isWorkspaceSettingsLink(c.url), c.taken);
    }
}

TEST(WorkspaceLinksTest, RefusalTextIsTheServersOnlyForAnObjectOfStrings) {
    struct Case {
        const char* body;
        const char* text;
    };
    const char* generic =
        "Your workspace couldn’t complete this request (409). Your changes are kept on this computer.";
    EXPECT_EQ(workspaceGenericRefusal(409), generic);
    const Case cases[] = {
        {R"({"error":"Only owners can invite."})", "Only owners can invite."},
        {R"({"error":"A","detail":"B"})", "A"},
        {R"({"error":"Conflict","revision":3})", generic},
        {R"({"message":"x"})", generic},
        {R"(["error"])", generic},
        {"<html><body>Bad gateway</body></html>", generic},
        {"", generic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(workspaceRefusalText(c.body, workspaceGenericRefusal(409)), c.text);
    }
}

TEST(WorkspaceLinksTest, AssetNamesAndTheirContentTypes) {
    const std::string digest(64, 'a');
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {digest, true},
        {digest + ".png", true},
        {digest + ".abcdefghijkl", true},
        {digest + ".abcdefghijklm", false},
        {digest + ".PNG", false},
        {digest + ".", false},
        {digest + "a", false},
        {std::string(63, 'a'), false},
        {std::string(64, 'A'), false},
        {std::string(63, 'a') + "g", false},
        {"../" + digest, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isWorkspaceAssetName(c.name), c.valid);
    }
    EXPECT_EQ(workspaceAssetContentType(digest + ".png"), "image/png");
    EXPECT_EQ(workspaceAssetContentType(digest + ".jpg"), "image/jpeg");
    EXPECT_EQ(workspaceAssetContentType(digest), "application/octet-stream");
    EXPECT_EQ(workspaceAssetContentType(digest + ".zq9x"), "application/octet-stream");
}

TEST(WorkspaceLinksTest, InvitationHashIsTheLowerCaseSha256OfTheCode) {
    EXPECT_EQ(invitationHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(invitationHash(std::string(500, 'x')).size(), 64u);
    EXPECT_EQ(fragmentQueryItem("x=1&invite=a%2Bb", "invite"), "a+b");
    EXPECT_EQ(fragmentQueryItem("Invite=a", "invite"), std::nullopt);
    EXPECT_EQ(fragmentOf("https://w.example/i#invite=abc"), "invite=abc");
    EXPECT_EQ(fragmentOf("https://w.example/i"), "");
}

} // namespace
} // namespace morvex
