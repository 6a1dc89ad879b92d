/*
 * Checks how AppLink::parse sorts an address into one kind of request: a workspace document to
 * open, workspace settings, a cloud sign-in, a local file, a refused file, or nothing at all. Each
 * test passes in literal links, then looks at which alternative the returned variant holds and at
 * the values inside it. No application is started.
 */
#include "app/AppLinks.h"

#include <gtest/gtest.h>

using namespace morvex;

namespace {

// Written in capitals because the parsed identity is turned back into text and compared with this
// letter for letter.
const char* kFile = "0A1B2C3D-0000-4000-8000-0000000000AA";

TEST(AppLinksTest, OpenLinksNeedAValidOriginAndADocumentUuid) {
    // A case without an origin is a link that must be ignored.
    struct Case {
        std::string link;
        std::optional<std::string> origin;
    };
    const std::string open = "morvex-workspace://open?server=";
    const std::string file = std::string("&file=") + kFile;
    // The accepted origins are https, or http on a loopback host. An encoded origin is decoded and
    // keeps its closing slash, and of two server values the first counts. The rest each break one
    // rule: plain http to another host, a path, a user name, an encoded query or fragment, no
    // scheme, a bad or absent value, capitals in the host or scheme, or no slashes after the
    // scheme.
    const Case cases[] = {
        {open + "https://ws.example.com" + file, "https://ws.example.com"},
        {open + "https%3A%2F%2Fws.example.com%2F" + file, "https://ws.example.com/"},
        {open + "http://127.0.0.1:8787" + file, "http://127.0.0.1:8787"},
        {open + "http://localhost:8787" + file, "http://localhost:8787"},
        {open + "http://[::1]:8787" + file, "http://[::1]:8787"},
        {"morvex-workspace://open?file=" + std::string(kFile) +
             "&server=https://a.example&server=http://evil.example",
         "https://a.example"},
        {open + "http://ws.example.com" + file, std::nullopt},
        {open + "https://ws.example.com/api" + file, std::nullopt},
        {open + "https://user@ws.example.com" + file, std::nullopt},
        {open + "https://ws.example.com%3Fx%3D1" + file, std::nullopt},
        {open + "https://ws.example.com%23top" + file, std::nullopt},
        {open + "ws.example.com" + file, std::nullopt},
        {open + "https://ws.example.com&file=not-a-uuid", std::nullopt},
        {"morvex-workspace://open?file=" + std::string(kFile), std::nullopt},
        {"morvex-workspace://OPEN?server=https://ws.example.com" + file, std::nullopt},
        {"MORVEX-WORKSPACE://open?server=https://ws.example.com" + file, std::nullopt},
        {"morvex-workspace:open?server=https://ws.example.com" + file, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto request = AppLink::parse(c.link);
        const auto* opening = std::get_if<AppLink::OpenWorkspaceDocument>(&request);
        // Stops the test on a mismatch, so the code below can rely on the link and the case
        // agreeing.
        ASSERT_EQ(opening != nullptr, c.origin.has_value());
        if (!opening) {
            EXPECT_TRUE(std::holds_alternative<AppLink::Ignored>(request));
            continue;
        }
        EXPECT_EQ(opening->origin, *c.origin);
        EXPECT_EQ(opening->documentID.toString(), kFile);
    }
}

TEST(AppLinksTest, EachKindOfAddressGoesItsOwnWay) {
    auto join = AppLink::parse("morvex-workspace://join?invite=abc#k=v");
    ASSERT_TRUE(std::holds_alternative<AppLink::WorkspaceSettings>(join));
    // The address is passed on whole, query and fragment included.
    EXPECT_EQ(std::get<AppLink::WorkspaceSettings>(join).uri, "morvex-workspace://join?invite=abc#k=v");
    for (const char* host : {"setup", "recover"})
        EXPECT_TRUE(std::holds_alternative<AppLink::WorkspaceSettings>(
            AppLink::parse(std::string("morvex-workspace://") + host + "?x=1")));
    EXPECT_TRUE(std::holds_alternative<AppLink::Ignored>(AppLink::parse("morvex-workspace://share?x=1")));

    auto auth = AppLink::parse("morvex-auth://complete#state=s&payload=p");
    ASSERT_TRUE(std::holds_alternative<AppLink::CloudSignIn>(auth));
    EXPECT_EQ(std::get<AppLink::CloudSignIn>(auth).uri, "morvex-auth://complete#state=s&payload=p");

    auto file = AppLink::parse("file:///home/ana/My%20Board.morvex");
    ASSERT_TRUE(std::holds_alternative<AppLink::DocumentFile>(file));
    EXPECT_EQ(std::get<AppLink::DocumentFile>(file).path, "/home/ana/My Board.morvex");

    // Only a file address without a remote host names a local document; a web link is ignored even
    // when it ends in .morvex.
    for (const char* other : {"https://example.com/a.morvex", "", "no-scheme", "file://remote-host/a.morvex"})
        EXPECT_TRUE(std::holds_alternative<AppLink::Ignored>(AppLink::parse(other))) << other;
}

// A file name reaches the system as a C string, which ends at a NUL, and a
// line break or an escape only ever serves to mislead.
TEST(AppLinksTest, FilesNamedWithControlCharactersAreRefusedWithTheReason) {
    struct Case {
        const char* link;
        const char* shown;
    };
    // Control bytes appear in the message as \x and two hex digits, while harmless ones are simply
    // decoded: %1B%5B becomes \x1B followed by a plain bracket. %C2%85 is one control character,
    // U+0085, in two UTF-8 bytes, and both are shown.
    const Case cases[] = {
        {"file:///home/ana/a%0Ab.morvex", "/home/ana/a\\x0Ab.morvex"},
        {"file:///home/ana/a%00b.morvex", "/home/ana/a\\x00b.morvex"},
        {"file:///home/ana/a%1B%5B2Jb.morvex", "/home/ana/a\\x1B[2Jb.morvex"},
        {"file:///home/ana/a%C2%85b.morvex", "/home/ana/a\\xC2\\x85b.morvex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto request = AppLink::parse(c.link);
        ASSERT_TRUE(std::holds_alternative<AppLink::RefusedFile>(request));
        EXPECT_EQ(std::get<AppLink::RefusedFile>(request).error.message,
                  std::string("The file “") + c.shown +
                      "” holds a control character; paths with control characters are refused.");
    }
}

} // namespace
