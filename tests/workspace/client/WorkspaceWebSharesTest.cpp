#include "workspace/client/WorkspaceWebShares.h"

#include "platform/Base64.h"
#include "platform/Sha256.h"
#include "tests/workspace/client/StandInWebCapture.h"
#include "tests/workspace/client/WorkspaceHubFixture.h"
#include "tests/workspace/client/WorkspaceStandIn.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace morvex::test {
namespace {

const std::string kPublishedToken = std::string(72, 'b');
const Uuid kDocumentID = *Uuid::parse("11111111-2222-3333-4444-555555555555");
const Uuid kPageA = *Uuid::parse("AAAAAAAA-0000-0000-0000-000000000001");
const Uuid kPageB = *Uuid::parse("BBBBBBBB-0000-0000-0000-000000000002");

CanvasNode htmlNode(std::string title, double x = 0, double y = 0, std::optional<Uuid> page = std::nullopt) {
    auto node = CanvasNode::make(std::move(title), x, y, 200, 100, HTMLArtboardContent{"<p>hi</p>"});
    node.pageID = page;
    return node;
}

// --- Pictures

std::string pngOf(int width, int height, guint32 rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<guint32> pixels;
    guint32 at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture decodePicture(const std::string& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    Picture picture;
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
        picture.width = gdk_pixbuf_get_width(pixbuf);
        picture.height = gdk_pixbuf_get_height(pixbuf);
        int channels = gdk_pixbuf_get_n_channels(pixbuf);
        int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const guchar* p = data + y * stride + x * channels;
                guint32 alpha = channels == 4 ? p[3] : 255;
                picture.pixels.push_back(guint32(p[0]) << 24 | guint32(p[1]) << 16 | guint32(p[2]) << 8 |
                                         alpha);
            }
    }
    g_object_unref(loader);
    return picture;
}

constexpr guint32 kBackground = 0x202020ff;
constexpr guint32 kRed = 0xff0000ff;

TEST(WorkspaceWebPreviewTest, FitsThePictureInsideTheMarginsOnDarkGrey) {
    struct Case {
        int width, height;
        // The drawn rectangle: left, top, right, bottom (exclusive).
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {600, 300, 24, 27, 1176, 603},   // enlarged by 1.92 to 1152 × 576
        {2400, 600, 24, 171, 1176, 459}, // reduced by 0.48 to 1152 × 288
        {100, 100, 309, 24, 891, 606},   // enlarged by 5.82 to 582 × 582
    };
    for (const auto& c : cases) {
        auto preview = WorkspaceWebPreview::png(pngOf(c.width, c.height, kRed));
        ASSERT_TRUE(preview) << preview.error().message;
        auto picture = decodePicture(*preview);
        ASSERT_EQ(picture.width, 1200);
        ASSERT_EQ(picture.height, 630);
        EXPECT_EQ(picture.at(0, 0), kBackground);
        EXPECT_EQ(picture.at(1199, 629), kBackground);
        EXPECT_EQ(picture.at(c.left, c.top), kRed) << c.width << "×" << c.height;
        EXPECT_EQ(picture.at(c.right - 1, c.bottom - 1), kRed) << c.width << "×" << c.height;
        EXPECT_EQ(picture.at(c.left - 1, c.top), kBackground) << c.width << "×" << c.height;
        EXPECT_EQ(picture.at(c.right - 1, c.bottom), kBackground) << c.width << "×" << c.height;
        EXPECT_EQ(picture.at(600, 315), kRed);
    }

    for (std::string unreadable : {std::string(), std::string("not a picture")}) {
        auto refused = WorkspaceWebPreview::png(unreadable);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, WorkspaceWebMessages::preview);
    }
}

TEST(WorkspaceWebFingerprintTest, IsStableAndFollowsEveryPartOfTheCanvas) {
    // Keys sorted, compact, and "/" escaped the way other clients wrote it.
    EXPECT_EQ(WorkspaceWebFingerprint::make("a/b", {}, {}, {}),
              sha256Hex(R"({"globals":{},"nodes":[],"pages":[],"title":"a\/b"})"));

    std::vector<CanvasNode> nodes = {htmlNode("Hero", 10, 20, kPageA)};
    std::vector<CanvasPage> pages = {{kPageA, "Home"}};
    StringMap globals = {{"theme", "dark"}};
    auto base = WorkspaceWebFingerprint::make("Board", nodes, pages, globals);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->size(), 64u);
    EXPECT_EQ(base, WorkspaceWebFingerprint::make("Board", nodes, pages, globals));

    auto moved = nodes;
    moved[0].x += 1;
    auto renamedPage = pages;
    renamedPage[0].title = "Start";
    EXPECT_NE(base, WorkspaceWebFingerprint::make("Board 2", nodes, pages, globals));
    EXPECT_NE(base, WorkspaceWebFingerprint::make("Board", moved, pages, globals));
    EXPECT_NE(base, WorkspaceWebFingerprint::make("Board", nodes, renamedPage, globals));
    EXPECT_NE(base, WorkspaceWebFingerprint::make("Board", nodes, pages, {{"theme", "light"}}));

    auto broken = nodes;
    broken[0].width = std::numeric_limits<double>::infinity();
    EXPECT_EQ(WorkspaceWebFingerprint::make("Board", broken, pages, globals), std::nullopt);
}

TEST(WorkspaceWebFrameTest, PlacesFramesWithUpwardYAndTheirPage) {
    auto node = htmlNode("Hero", 5, 100);
    node.height = 50;
    const std::vector<CanvasPage> pages = {{kPageA, "Home"}, {kPageB, "About"}};
    struct Case {
        const char* name;
        std::optional<Uuid> nodePage;
        std::vector<CanvasPage> pages;
        Uuid pageID;
        const char* pageTitle;
    };
    const Case cases[] = {
        {"its own page", kPageB, pages, kPageB, "About"},
        {"no page: the first", std::nullopt, pages, kPageA, "Home"},
        {"no pages at all", std::nullopt, {}, CanvasPage::firstID, "Page 1"},
        {"a page that is gone", kPageB, {{kPageA, "Home"}}, kPageB, "Page 1"},
    };
    for (const auto& c : cases) {
        node.pageID = c.nodePage;
        auto frame = workspaceWebFrame(node, c.pages, "<p>x</p>");
        EXPECT_EQ(frame["pageID"], c.pageID.toString()) << c.name;
        EXPECT_EQ(frame["pageTitle"], c.pageTitle) << c.name;
    }
    auto frame = workspaceWebFrame(node, pages, "<p>x</p>");
    EXPECT_EQ(frame["id"], node.id.toString());
    EXPECT_EQ(frame["title"], "Hero");
    EXPECT_EQ(frame["x"], 5);
    EXPECT_EQ(frame["y"], -150);
    EXPECT_EQ(frame["width"], 200);
    EXPECT_EQ(frame["height"], 50);
    EXPECT_EQ(frame["html"], "<p>x</p>");
}

// --- The hub against a stand-in server

class WorkspaceWebShareHubTest : public WorkspaceHubFixture {
  protected:
    WorkspaceWebShareHubTest() {
        giveToken(server.origin());
        server.setHandler([this](const WorkspaceStandIn::Request& request) { return answer(request); });
    }

    WorkspaceStandIn::Reply answer(const WorkspaceStandIn::Request& request) {
        if (request.path == "/health") return {200, health};
        if (request.path == "/api/share-links") return {200, shortLinkReply};
        if (request.path == "/documents/" + kDocumentID.toString() + "/web-share") {
            if (request.method == "PUT") return {200, publishedReply};
            if (request.method == "GET") return {200, currentReply};
            if (request.method == "DELETE") return withdrawalReply;
        }
        return {404, R"({"error":"Not found."})"};
    }

    WorkspaceWebPublication publication(std::vector<CanvasNode> nodes) {
        WorkspaceWebPublication input;
        input.reference = {kDocumentID, server.origin(), 3, "state"};
        input.title = "Board";
        input.nodes = std::move(nodes);
        input.pages = {{kPageA, "Home"}};
        input.sourceFingerprint = std::string(64, 'f');
        return input;
    }

    Result<WorkspaceWebShare> publish(WorkspaceWebPublication input,
                                      std::function<void(WorkspaceWebPublishing&)> onFirstFrame = {}) {
        std::shared_ptr<WorkspaceWebPublishing> control;
        progress.clear();
        auto result = await<WorkspaceWebShare>([&](auto done) {
            control = hub->publishWebShare(
                std::move(input), capture,
                [this](const WorkspaceWebShare& record) { committed.push_back(record); },
                [&](const std::string& text) {
                    progress.push_back(text);
                    if (onFirstFrame && progress.size() == 1) onFirstFrame(*control);
                },
                std::move(done));
        });
        return result;
    }

    // The body of the publishing PUT, when one was sent.
    std::optional<nlohmann::json> sentBody() const {
        for (const auto& request : server.requests())
            if (request.method == "PUT") return nlohmann::json::parse(request.body);
        return std::nullopt;
    }

    WorkspaceStandIn server;
    std::string health = R"({"ok":true,"webShares":2})";
    std::string shortLink = "https://morvex.app/s/" + std::string(22, 'Z');
    std::string shortLinkReply = R"({"url":")" + shortLink + R"("})";
    std::string publishedReply =
        R"({"token":")" + kPublishedToken +
        R"(","publishedAt":"2026-12-17","url":"https://elsewhere.example/v","sourceFingerprint":"server"})";
    std::string currentReply = "null";
    WorkspaceStandIn::Reply withdrawalReply = {200, R"({"ok":true})"};
    std::unique_ptr<WorkspaceHub> hub =
        makeHub({.webLinks = {.shareLinkEndpoint = server.origin() + "/api/share-links",
                              .additionalOrigins = {server.origin()}}});
    std::shared_ptr<StandInWebCapture> capture = std::make_shared<StandInWebCapture>(queue);
    std::vector<WorkspaceWebShare> committed;
    std::vector<std::string> progress;
};

TEST_F(WorkspaceWebShareHubTest, CapabilityFollowsTheAddressAndTheRuntimeLevel) {
    struct Case {
        const char* health;
        std::string code;
    };
    const Case cases[] = {
        {R"({"ok":true,"webShares":2})", ""},
        {R"({"webShares":3})", ""},
        {R"({"ok":true,"webShares":1})", std::string(kWorkspaceWebRuntime)},
        {R"({"ok":true})", std::string(kWorkspaceWebRuntime)},
        {R"({"webShares":true})", "json.field"},
        {R"([2])", "json.field"},
    };
    for (const auto& c : cases) {
        health = c.health;
        auto result =
            await<void>([&](auto done) { hub->requireWebSharing(server.origin(), std::move(done)); });
        EXPECT_EQ(result ? std::string() : result.error().code, c.code) << c.health;
        if (c.code == kWorkspaceWebRuntime) {
            EXPECT_EQ(result.error().message, WorkspaceWebMessages::runtime);
        }
    }
    EXPECT_EQ(server.lines().back(), "GET /health");
    EXPECT_EQ(server.requests().back().header("Authorization"), std::nullopt);

    server.clearRequests();
    auto refused =
        await<void>([&](auto done) { hub->requireWebSharing("https://acct.workers.dev", std::move(done)); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Web links currently require a Cloudflare workers.dev workspace address.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkspaceWebShareHubTest, PublishesEveryFrameInOrderWithPreviewAndShortLink) {
    auto first = htmlNode("Hero", 10, 100, kPageA);
    auto second = htmlNode("Footer", 0, 400);
    capture->html = {{"Hero", "<p>hero</p>"}, {"Footer", "<p>footer €</p>"}};
    capture->screenshotPNG = pngOf(600, 300, kRed);
    auto input = publication({first, second});
    input.pausedHTML = {{second.id, "<p>kept</p>"}};

    auto record = publish(input);
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_EQ(record->token, kPublishedToken);
    EXPECT_EQ(record->sourceFingerprint, std::string(64, 'f'));
    EXPECT_EQ(record->url, shortLink);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].sourceFingerprint, std::string(64, 'f'));
    EXPECT_EQ(progress, (std::vector<std::string>{"Preparing 1 of 2…", "Preparing 2 of 2…",
                                                  "Preparing preview…", "Publishing…"}));
    EXPECT_EQ(capture->asked, (std::vector<std::string>{"Hero", "Footer"}));
    EXPECT_EQ(capture->staticGiven, (std::vector<std::optional<std::string>>{std::nullopt, "<p>kept</p>"}));

    EXPECT_EQ(server.lines(), (std::vector<std::string>{
                                  "GET /health", "PUT /documents/" + kDocumentID.toString() + "/web-share",
                                  "POST /api/share-links"}));
    auto body = sentBody();
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["version"], 2);
    EXPECT_EQ((*body)["title"], "Board");
    EXPECT_EQ((*body)["sourceFingerprint"], std::string(64, 'f'));
    ASSERT_EQ((*body)["frames"].size(), 2u);
    EXPECT_EQ((*body)["frames"][0], workspaceWebFrame(first, input.pages, "<p>hero</p>"));
    EXPECT_EQ((*body)["frames"][1], workspaceWebFrame(second, input.pages, "static:<p>kept</p>"));
    auto preview = (*body)["preview"].get<std::string>();
    const std::string prefix = "data:image/png;base64,";
    ASSERT_TRUE(preview.starts_with(prefix));
    auto picture = decodePicture(base64Decode(preview.substr(prefix.size())).value_or(""));
    EXPECT_EQ(picture.width, 1200);
    EXPECT_EQ(picture.height, 630);
}

TEST_F(WorkspaceWebShareHubTest, GoesOnWithoutPreviewFingerprintOrShortLink) {
    capture->html = {{"Hero", "<p>hero</p>"}};
    shortLinkReply = R"({"url":"https://morvex.app/s/short"})";
    auto input = publication({htmlNode("Hero")});
    input.sourceFingerprint.reset();

    auto record = publish(input);
    ASSERT_TRUE(record) << record.error().message;
    // Neither the server's fingerprint nor its link is taken.
    EXPECT_EQ(record->sourceFingerprint, std::nullopt);
    EXPECT_EQ(record->url, std::nullopt);
    ASSERT_EQ(committed.size(), 1u);
    auto body = sentBody();
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->contains("preview"));
    EXPECT_FALSE(body->contains("sourceFingerprint"));
}

TEST_F(WorkspaceWebShareHubTest, RefusesBeforeUploadingWhatCannotBePublished) {
    const std::string tooLarge(WorkspaceWebMessages::tooLarge);
    const std::string count(WorkspaceWebMessages::frameCount);
    std::string euro;
    for (int i = 0; i < 8'000'000; ++i)
        euro += "€";
    struct Case {
        const char* name;
        std::vector<std::string> sizes; // markup of each frame
        std::string failure;            // "" when it publishes
    };
    const std::vector<Case> cases = {
        {"no frames", {}, count},
        {"201 frames", std::vector<std::string>(201, "x"), count},
        {"200 frames", std::vector<std::string>(200, "x"), ""},
        {"a frame at the limit", {std::string(24'000'000, 'x')}, ""},
        {"8,000,000 three-byte characters", {euro}, ""},
        {"a frame over the limit", {std::string(24'000'001, 'x')}, tooLarge},
        {"a total just under", {std::string(20'000'000, 'x'), std::string(19'999'999, 'x')}, ""},
        {"a total reaching the limit",
         {std::string(20'000'000, 'x'), std::string(20'000'000, 'x')},
         tooLarge},
    };
    for (const auto& c : cases) {
        std::vector<CanvasNode> nodes;
        capture->html.clear();
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            nodes.push_back(htmlNode("Frame " + std::to_string(i)));
            capture->html[nodes.back().title] = c.sizes[i];
        }
        server.clearRequests();
        auto record = publish(publication(std::move(nodes)));
        EXPECT_EQ(record ? std::string() : record.error().message, c.failure) << c.name;
        EXPECT_EQ(sentBody().has_value(), c.failure.empty()) << c.name;
    }
}

TEST_F(WorkspaceWebShareHubTest, StopsAtAFailedCaptureOrWhenCancelled) {
    capture->html = {{"Hero", "<p>hero</p>"}, {"Footer", "<p>footer</p>"}};
    capture->failures = {{"Footer", "The page never finished loading."}};
    auto failed = publish(publication({htmlNode("Hero"), htmlNode("Footer"), htmlNode("Other")}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message,
              "Couldn’t capture paused HTML for “Footer”: The page never finished loading.");
    EXPECT_EQ(capture->asked, (std::vector<std::string>{"Hero", "Footer"}));
    EXPECT_FALSE(sentBody());

    capture->failures.clear();
    capture->asked.clear();
    auto cancelled = publish(publication({htmlNode("Hero"), htmlNode("Footer")}),
                             [](WorkspaceWebPublishing& control) { control.cancel(); });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, kWorkspaceCancelled);
    EXPECT_EQ(capture->asked, (std::vector<std::string>{"Hero"}));
    EXPECT_FALSE(sentBody());
    EXPECT_TRUE(committed.empty());
}

// A server that answers a withdrawal with {"ok": false} has not withdrawn
// the link, and one that answers 204 has.
TEST_F(WorkspaceWebShareHubTest, AWithdrawalIsDoneOnlyWhenTheServerSaysSo) {
    struct Case {
        const char* name;
        WorkspaceStandIn::Reply reply;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"ok", {200, R"({"ok":true})"}, std::nullopt},
        {"no content", {204, ""}, std::nullopt},
        {"not ok",
         {200, R"({"ok":false})"},
         "Your workspace answered that it couldn’t complete this request. Nothing was changed."},
        {"not ok, with the server's reason",
         {200, R"({"ok":false,"error":"Only owners can withdraw web links."})"},
         "Only owners can withdraw web links."},
        {"refused", {403, R"({"error":"Sign in again."})"}, "Sign in again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        withdrawalReply = c.reply;
        auto withdrawn =
            await<void>([&](auto done) { hub->disableWebShare(server.origin(), kDocumentID, done); });
        if (!c.failure) {
            EXPECT_TRUE(withdrawn) << withdrawn.error().message;
            continue;
        }
        ASSERT_FALSE(withdrawn);
        EXPECT_EQ(withdrawn.error().message, *c.failure);
        EXPECT_EQ(withdrawn.error().code, kWorkspaceRefused);
    }
}

TEST_F(WorkspaceWebShareHubTest, ReadsAndWithdrawsThePublication) {
    WorkspaceReference reference{kDocumentID, server.origin(), 1, ""};
    auto none = await<std::optional<WorkspaceWebShare>>([&](auto done) { hub->webShare(reference, done); });
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_EQ(*none, std::nullopt);

    currentReply = R"({"token":"t","publishedAt":"p","sourceFingerprint":"f"})";
    auto current =
        await<std::optional<WorkspaceWebShare>>([&](auto done) { hub->webShare(reference, done); });
    ASSERT_TRUE(current && *current);
    EXPECT_EQ((*current)->sourceFingerprint, "f");

    health = R"({"webShares":1})";
    auto refused =
        await<std::optional<WorkspaceWebShare>>([&](auto done) { hub->webShare(reference, done); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, kWorkspaceWebRuntime);

    // Withdrawing asks nothing of the runtime first.
    server.clearRequests();
    auto withdrawn =
        await<void>([&](auto done) { hub->disableWebShare(server.origin(), kDocumentID, done); });
    ASSERT_TRUE(withdrawn) << withdrawn.error().message;
    EXPECT_EQ(server.lines(),
              (std::vector<std::string>{"DELETE /documents/" + kDocumentID.toString() + "/web-share"}));
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer T0K3N");
}

} // namespace
} // namespace morvex::test
