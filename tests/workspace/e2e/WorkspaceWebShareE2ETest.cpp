// Web links end to end: a canvas published through the hub to the stand-in
// workspace server of tests/peers (installed by tests/peers/install.sh), read
// back, viewed over HTTP as anyone with the link would, and withdrawn.
#include "document/DocumentCoding.h"
#include "platform/Base64.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempHome.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "tests/workspace/client/StandInWebCapture.h"
#include "workspace/client/WorkspaceHub.h"

#include <gtest/gtest.h>
#include <regex>

namespace morvex {
namespace {

// A 1 × 1 opaque white PNG.
constexpr std::string_view kPixelPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==";

// Every test gets a home folder, settings, secrets and server of its own, and starts with a
// connected hub and a two-artboard document already on that server.
class WorkspaceWebShareE2ETest : public testing::Test {
  protected:
    // The steps build on each other: the server has to run before its origin can go into the
    // options, the hub has to join before it can publish, and the document has to be on the server
    // before the reference to it is used. An ASSERT that fails here keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_TRUE(test::WorkspaceServerPeer::isInstalled())
            << "The workspace server peer is not installed: run tests/peers/install.sh";
        ASSERT_TRUE(server.isRunning());
        WorkspaceHubOptions options;
        options.webLinks.shareLinkEndpoint = server.origin() + "/api/share-links";
        options.webLinks.additionalOrigins = {server.origin()};
        hub = std::make_unique<WorkspaceHub>(queue, defaults, secrets, nullptr, std::move(options));
        ASSERT_TRUE(await<void>([&](auto done) { hub->connect(server.setupLink(), "Ann", done); }));

        document.id = Uuid::random();
        document.title = "Launch board";
        document.pages = {{Uuid::random(), "Home"}};
        // The two artboards differ on purpose: the first has markup and is put on the Home page,
        // the second has empty content and a name with an ampersand, which must come out escaped
        // in the published page.
        auto hero = CanvasNode::make("Hero", 0, 0, 320, 200, HTMLArtboardContent{"<p>live</p>"});
        hero.pageID = document.pages[0].id;
        document.items = {hero, CanvasNode::make("Footer & more", 400, 0, 320, 120, HTMLArtboardContent{})};
        // The document goes straight to the server and not through the hub, so the hub knows it
        // only by the reference built next.
        ASSERT_TRUE(server.editDocument(document.id, toJson(document)));
        reference = {document.id, server.origin(), 1, ""};
    }

    // Turns a callback call into a blocking one: the callback stores its value in a local, and the
    // main context is run until that local is filled. If the wait ends first, the caller gets an
    // ordinary failed Result and not a hang.
    template <typename T> Result<T> await(std::function<void(WorkspaceHub::Completion<T>)> start) {
        std::optional<Result<T>> result;
        start([&](Result<T> value) { result = std::move(value); });
        if (!test::runMainContextUntil([&] { return result.has_value(); }))
            return fail("The hub never answered.");
        return std::move(*result);
    }

    // The answer has two layers: a failed Result means the read itself went wrong, while a
    // successful one holding nullopt means the canvas has no web link.
    Result<std::optional<WorkspaceWebShare>> current() {
        return await<std::optional<WorkspaceWebShare>>([&](auto done) { hub->webShare(reference, done); });
    }

    // Member order matters: the settings path is taken from home, so home comes first, and the hub
    // comes after the queue, settings and secrets handed to it, so it is destroyed before them.
    test::TempHome home;
    GLibMainQueue queue;
    Defaults defaults{home.root() / "settings.json"};
    test::MemorySecretStore secrets;
    test::WorkspaceServerPeer server;
    std::unique_ptr<WorkspaceHub> hub;
    MorvexDocument document;
    WorkspaceReference reference;
};

TEST_F(WorkspaceWebShareE2ETest, PublishedCanvasIsViewableByItsLinkUntilWithdrawn) {
    auto capture = std::make_shared<test::StandInWebCapture>(queue);
    // The keys are the node names from SetUp, and the markup differs from the "<p>live</p>" in the
    // document, so finding it in the page later shows that the captured HTML was published and not
    // the stored source.
    capture->html = {{"Hero", "<p class=\"hero\">Hello</p>"}, {"Footer & more", "<footer>Bye</footer>"}};
    auto decoded = base64Decode(kPixelPNG);
    ASSERT_TRUE(decoded);
    capture->screenshotPNG = *decoded;

    WorkspaceWebPublication publication;
    publication.reference = reference;
    publication.title = document.title;
    publication.nodes = document.items;
    publication.pages = document.pages;
    // Computed from the same title, nodes and pages that are published; the value read back from
    // the server below must equal it.
    publication.sourceFingerprint =
        WorkspaceWebFingerprint::make(document.title, document.items, document.pages, document.globals);
    ASSERT_TRUE(publication.sourceFingerprint);

    // Collects what the commit callback reports. Exactly one record must have arrived by the time
    // the publication completes; a second entry would mean the link was recorded twice.
    std::vector<WorkspaceWebShare> committed;
    auto published = await<WorkspaceWebShare>([&](auto done) {
        hub->publishWebShare(
            publication, capture, [&](const WorkspaceWebShare& record) { committed.push_back(record); }, {},
            done);
    });
    ASSERT_TRUE(published) << published.error().message;
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_TRUE(WorkspaceWebLink::isShareToken(published->token)) << published->token;
    ASSERT_TRUE(published->url);
    // The returned link is the short form, with 22 URL-safe characters at its end. The check after
    // it covers the long form, which is built locally and carries the server and the share token
    // in its query.
    EXPECT_TRUE(std::regex_match(*published->url, std::regex("https://morvex\\.app/s/[A-Za-z0-9_-]{22}")))
        << *published->url;
    // The origin appears in the query as it is, with its colon and slashes not percent-encoded.
    EXPECT_EQ(WorkspaceWebLink::url(server.origin(), published->token, hub->webLinkSettings()),
              "https://morvex.app/desktop/view?server=" + server.origin() + "&share=" + published->token);

    // Both layers are checked, so the failure text can tell a failed read from a canvas with no
    // link.
    auto read = current();
    ASSERT_TRUE(read && *read) << (read ? "nothing published" : read.error().message);
    EXPECT_EQ((*read)->token, published->token);
    EXPECT_EQ((*read)->sourceFingerprint, publication.sourceFingerprint);

    // This listing is asked for by server and not by document, so the one entry also shows that
    // nothing else was published there.
    auto files = await<std::vector<WorkspacePublishedFile>>(
        [&](auto done) { hub->publishedFiles(server.origin(), done); });
    ASSERT_TRUE(files) << files.error().message;
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ(files->front().fileID, document.id);
    EXPECT_EQ(files->front().title, "Launch board");
    EXPECT_EQ(files->front().token, published->token);

    // Anyone with the link sees the frames, without a token.
    auto page = server.request("GET", "view/" + published->token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(page->header("content-type").starts_with("text/html"));
    EXPECT_NE(page->body.find("<title>Launch board</title>"), std::string::npos);
    // The captured markup sits inside an attribute, so its angle brackets and quotes have to be
    // escaped: <p class="hero"> becomes &lt;p class=&quot;hero&quot;&gt;. Unescaped, the first
    // quote would end the attribute.
    EXPECT_NE(page->body.find("srcdoc=\"&lt;p class=&quot;hero&quot;&gt;Hello&lt;/p&gt;\""),
              std::string::npos);
    EXPECT_NE(page->body.find("<figcaption>Footer &amp; more</figcaption>"), std::string::npos);

    // Withdrawing names the server and the document; the token is not needed.
    auto withdrawn =
        await<void>([&](auto done) { hub->disableWebShare(server.origin(), document.id, done); });
    ASSERT_TRUE(withdrawn) << withdrawn.error().message;
    // A withdrawn link reads as a success with no value, not as an error.
    auto gone = current();
    ASSERT_TRUE(gone) << gone.error().message;
    EXPECT_EQ(*gone, std::nullopt);
    // The same address that gave 200 before must now give 404, so withdrawal closes the page
    // itself and not just the hub's record of it.
    auto closed = server.request("GET", "view/" + published->token);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->status, 404);
}

} // namespace
} // namespace morvex
