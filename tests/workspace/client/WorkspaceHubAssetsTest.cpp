#include "document/FrameAssets.h"
#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/Sha256.h"
#include "tests/workspace/client/WorkspaceHubFixture.h"
#include "tests/workspace/client/WorkspaceStandIn.h"

#include <filesystem>

namespace morvex::test {
namespace {

using Reply = WorkspaceStandIn::Reply;

CanvasNode htmlFrame(std::string html) {
    return CanvasNode::make("Frame", 0, 0, 200, 100, HTMLArtboardContent{std::move(html)});
}

// A document whose frame shows each named stored image.
MorvexDocument documentShowing(const std::vector<std::string>& names) {
    // Without names the markup stays empty, which gives a frame that needs no images.
    std::string html;
    for (const auto& name : names)
        html += "<img src=\"" + std::string(FrameAssetHandler::kStoredPrefix) + name + "\">";
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Canvas";
    document.items.push_back(htmlFrame(html));
    return document;
}

// Computes an image's name without storing it, so a test can refer to an image that the local
// store lacks.
std::string assetName(const std::string& bytes) {
    return sha256Hex(bytes) + ".png";
}

// Gives each test its own server and hub, and turns the hub's completion callbacks into returned
// Results. upload takes an origin so that a test can address a second server, while hydrate uses
// the fixture's own.
class WorkspaceHubAssetsTest : public WorkspaceHubFixture {
  protected:
    // Member initialisers run before this body, so the server already has its origin, and the
    // token is given after the hub was made.
    WorkspaceHubAssetsTest() { giveToken(server.origin()); }

    // Keeps the bytes in the local store under their name.
    std::string stored(const std::string& bytes) {
        auto name = FrameAssetHandler::store(bytes, "png");
        EXPECT_TRUE(name);
        return *name;
    }
    Result<MorvexDocument> upload(const MorvexDocument& document, const std::string& origin) {
        return await<MorvexDocument>(
            [&](auto done) { hub->uploadAssets(document, origin, std::move(done)); });
    }
    Result<void> hydrate(const MorvexDocument& document) {
        return await<void>(
            [&](auto done) { hub->hydrateAssets(document, server.origin(), std::move(done)); });
    }
    // Looks only for the file, not at its content: a damaged one would count as present.
    bool inStore(const std::string& name) {
        return std::filesystem::exists(FrameAssetHandler::storage() / name);
    }

    // Declared before the hub so that it is destroyed after it.
    WorkspaceStandIn server;
    std::unique_ptr<WorkspaceHub> hub = makeHub();
};

// Covers three answers to HEAD: 200 means that the image is there and nothing is sent, while both
// 404 and 401 lead to a PUT.
TEST_F(WorkspaceHubAssetsTest, UploadChecksWithHeadAndSendsWhatTheServerLacks) {
    auto held = stored("held by the server");
    auto missing = stored("missing on the server");
    auto unauthorized = stored("refused to HEAD");
    server.setHandler([&](const WorkspaceStandIn::Request& request) {
        if (request.method == "HEAD" && request.path == "/assets/" + held) return Reply{200, ""};
        if (request.method == "HEAD" && request.path == "/assets/" + unauthorized) return Reply{401, ""};
        if (request.method == "PUT") return Reply{201, ""};
        return Reply{404, ""};
    });
    auto document = documentShowing({missing, held, unauthorized});
    // No frame shows this entry; the check on frameAssets below proves that embedded bytes are
    // stripped from the returned document.
    document.frameAssets["ignored"] = "embedded bytes travel as assets";

    auto sent = upload(document, server.origin());

    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_TRUE(sent->frameAssets.empty());
    std::vector<std::string> names{held, missing, unauthorized};
    // The document lists the images in another order on purpose. Each HEAD is followed directly by
    // its PUT where one is needed, so three images, one of them held, give five lines.
    std::ranges::sort(names);
    std::vector<std::string> expected;
    for (const auto& name : names) {
        expected.push_back("HEAD /assets/" + name);
        if (name != held) expected.push_back("PUT /assets/" + name);
    }
    EXPECT_EQ(server.lines(), expected);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("Content-Type"), "image/png");
        EXPECT_EQ(request.header("Authorization"), "Bearer T0K3N");
        // Only two of the three images are sent, so one comparison is enough to pick the expected
        // body.
        if (request.method == "PUT") {
            EXPECT_EQ(request.body,
                      request.path == "/assets/" + missing ? "missing on the server" : "refused to HEAD");
        }
    }
    // The held image is recorded too: a 200 to HEAD counts as much as a finished upload.
    for (const auto& name : names)
        EXPECT_TRUE(hub->uploadedAssetKeys().contains(server.origin() + "/" + name));

    // Known assets cost no request on that server; another server is asked itself.
    server.clearRequests();
    ASSERT_TRUE(upload(document, server.origin()));
    EXPECT_TRUE(server.lines().empty());

    WorkspaceStandIn other([](const auto&) { return Reply{200, ""}; });
    giveToken(other.origin());
    // Keys include the origin, so this image is asked about again although the first server is
    // known to have it. The 200 then makes a PUT needless.
    ASSERT_TRUE(upload(documentShowing({held}), other.origin()));
    EXPECT_EQ(other.lines(), std::vector<std::string>{"HEAD /assets/" + held});
}

TEST_F(WorkspaceHubAssetsTest, UploadMovesInlineImagesIntoTheStoreFirst) {
    // HEAD has to report the image as absent, or no PUT would follow.
    server.setHandler([](const auto& request) { return Reply{request.method == "HEAD" ? 404 : 200, ""}; });
    const std::string bytes = "inline image bytes";
    auto document = documentShowing({});
    document.items[0] = htmlFrame("<img src=\"data:image/png;base64," + base64Encode(bytes) + "\">");

    auto sent = upload(document, server.origin());

    ASSERT_TRUE(sent) << sent.error().message;
    const auto name = sha256Hex(bytes) + ".png";
    // The returned document refers to the stored copy in place of the data URL. The name is the
    // digest of the decoded bytes, not of the base64 text.
    EXPECT_EQ(std::get<HTMLArtboardContent>(sent->items[0].content).html,
              "<img src=\"" + std::string(FrameAssetHandler::kStoredPrefix) + name + "\">");
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"HEAD /assets/" + name, "PUT /assets/" + name}));
}

// An embedded entry that no frame shows is dropped from the result and causes no traffic at all.
TEST_F(WorkspaceHubAssetsTest, UploadWithoutAssetsSendsNothing) {
    auto document = documentShowing({});
    document.frameAssets["x"] = "y";
    auto sent = upload(document, server.origin());
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->frameAssets.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkspaceHubAssetsTest, AFailedUploadKeepsWhatItPlacedAndARetryResumes) {
    auto first = stored("first");
    auto second = stored("second");
    std::vector<std::string> names{first, second};
    // After sorting, names[0] is the image sent first and names[1] the one that fails, whichever
    // text has the lower digest.
    std::ranges::sort(names);
    server.setHandler([&](const WorkspaceStandIn::Request& request) {
        if (request.method == "HEAD") return Reply{404, ""};
        // A 404 to HEAD only means that the image is absent, but a 404 to PUT is reported as a
        // workspace that cannot take image assets, hence the message about an update.
        if (request.path == "/assets/" + names[1]) return Reply{404, ""};
        return Reply{200, ""};
    });

    auto sent = upload(documentShowing(names), server.origin());

    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message,
              "This workspace needs an update to support image assets. Ask the owner to "
              "update it, then retry. Your changes remain on this computer.");
    // The image placed before the failure stays recorded, which is what lets the retry skip it.
    EXPECT_EQ(hub->uploadedAssetKeys(), std::set<std::string>{server.origin() + "/" + names[0]});

    server.clearRequests();
    server.setHandler([](const auto&) { return Reply{200, ""}; });
    ASSERT_TRUE(upload(documentShowing(names), server.origin()));
    // Nothing is asked about names[0]. The new handler answers 200 to the HEAD for names[1], so
    // that image needs no PUT either.
    EXPECT_EQ(server.lines(), std::vector<std::string>{"HEAD /assets/" + names[1]});
}

TEST_F(WorkspaceHubAssetsTest, UploadOfAnAssetMissingLocallyFailsWithTheStoresText) {
    server.setHandler([](const auto&) { return Reply{404, ""}; });
    // The document names this image, but its bytes were not put into the local store.
    auto name = assetName("never stored");
    auto sent = upload(documentShowing({name}), server.origin());
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message,
              "An image asset is missing (" + name.substr(0, 12) +
                  "). Reconnect to the workspace and retry before saving a local copy.");
    // The HEAD goes out before the missing file is noticed, and no PUT follows it.
    EXPECT_EQ(server.lines(), std::vector<std::string>{"HEAD /assets/" + name});
}

TEST_F(WorkspaceHubAssetsTest, HydrateDownloadsTwoAtATimeAndVerifiesEach) {
    const std::vector<std::string> contents{"one", "two", "three"};
    std::vector<std::string> names;
    for (const auto& bytes : contents)
        names.push_back(assetName(bytes));
    std::ranges::sort(names);
    // Finds an image's bytes by hashing each candidate, because the sorted names no longer line up
    // with contents.
    auto bytesOf = [&](const std::string& path) {
        for (const auto& bytes : contents)
            if (path == "/assets/" + assetName(bytes)) return bytes;
        return std::string();
    };
    // A held reply keeps its request open until releaseHeld, so the test can stop midway and count
    // the downloads in progress.
    server.setHandler([](const auto&) { return Reply{.held = true}; });

    std::optional<Result<void>> result;
    // Called directly and not through hydrate(), which would wait for a result that cannot come
    // while the replies are held.
    hub->hydrateAssets(documentShowing(names), server.origin(), [&](Result<void> done) { result = done; });

    ASSERT_TRUE(runMainContextUntil([&] { return server.heldPaths().size() == 2; }));
    // The two may reach the server in either order.
    auto held = server.heldPaths();
    std::ranges::sort(held);
    EXPECT_EQ(held, (std::vector<std::string>{"/assets/" + names[0], "/assets/" + names[1]}));
    // Finishing the second download while the first stays open shows that a free place is filled
    // at once, without waiting for the pair.
    server.releaseHeld("/assets/" + names[1], {200, bytesOf("/assets/" + names[1]), "image/png"});
    ASSERT_TRUE(runMainContextUntil([&] { return server.requests().size() == 3; }));
    EXPECT_EQ(server.requests()[2].path, "/assets/" + names[2]);
    EXPECT_EQ(server.requests()[2].header("Content-Type"), "image/png");
    // One finished download out of three must not complete the whole operation.
    EXPECT_FALSE(result.has_value());

    for (const auto& path : server.heldPaths())
        server.releaseHeld(path, {200, bytesOf(path), "image/png"});
    ASSERT_TRUE(runMainContextUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    for (const auto& name : names)
        EXPECT_TRUE(FrameAssetHandler::storedData(name)) << name;

    // Everything is present now: nothing more is asked.
    server.clearRequests();
    EXPECT_TRUE(hydrate(documentShowing(names)));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkspaceHubAssetsTest, HydrateFailures) {
    const auto name = assetName("expected bytes");
    struct Case {
        const char* name;
        Reply reply;
        std::string failure;
    };
    // The cases are a body whose digest does not match the name, a failure status without text,
    // which gets the general message, and a failure whose JSON error text is passed on as it is.
    const Case cases[] = {
        {"bytes of another asset",
         {200, "other bytes", "image/png"},
         "A workspace image failed verification. Retry to download it again."},
        {"not on the server",
         {404, ""},
         "Workspace image transfer failed. Your changes remain on this computer. Retry after reconnecting. "
         "The "
         "workspace "
         "may need an update for image assets."},
        {"the server's own words", {403, R"({"error":"No access to assets."})"}, "No access to assets."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&](const auto&) { return c.reply; });
        auto result = hydrate(documentShowing({name}));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.failure);
        // A refused download leaves no file under the name, so a retry starts from a clean state.
        EXPECT_FALSE(inStore(name));
    }
}

TEST_F(WorkspaceHubAssetsTest, HydrateTakesImagesUpToTheAssetStoresLimit) {
    // Exactly the limit is taken; one byte more is refused and nothing is written.
    const std::string largest(WorkspaceLimits::imageBytes, 'i');
    const std::string tooLarge(WorkspaceLimits::imageBytes + 1, 'i');
    // Iterating over pointers lets the body tell the two cases apart by address, without copying
    // or comparing the large strings.
    for (const auto* bytes : {&largest, &tooLarge}) {
        SCOPED_TRACE(bytes->size());
        auto name = assetName(*bytes);
        server.setHandler([&](const auto&) { return Reply{200, *bytes, "image/png"}; });
        auto result = hydrate(documentShowing({name}));
        if (bytes == &largest) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_TRUE(inStore(name));
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, kWorkspaceTooLarge);
        EXPECT_EQ(
            result.error().message,
            "A workspace image is larger than 50 MB, more than Morvex accepts, so it wasn’t downloaded. "
            "Your changes remain on this computer.");
        // The refused body matches its name, so size alone is the reason that it is not stored.
        EXPECT_FALSE(inStore(name));
    }
}

TEST_F(WorkspaceHubAssetsTest, HydrateRestoresEmbeddedImagesWithoutDownloadingThem) {
    const std::string bytes = "embedded";
    auto name = assetName(bytes);
    auto document = documentShowing({name});
    // The key is the digest name that the frame refers to, so hydration can take the bytes from
    // the document itself.
    document.frameAssets[name] = bytes;

    ASSERT_TRUE(hydrate(document));

    EXPECT_TRUE(server.requests().empty());
    // The embedded bytes have to end up in the local store, since that is where the frame's markup
    // points.
    EXPECT_EQ(FrameAssetHandler::storedData(name), bytes);
}

TEST_F(WorkspaceHubAssetsTest, HydrateReplacesADamagedStoredAsset) {
    const std::string bytes = "good bytes";
    auto name = assetName(bytes);
    ASSERT_TRUE(ensureDirectory(FrameAssetHandler::storage()));
    // Written straight to the file, because FrameAssetHandler::store names files by their content
    // and could not produce this mismatch.
    ASSERT_TRUE(writeFileAtomically(FrameAssetHandler::storage() / name, "damaged"));
    server.setHandler([&](const auto&) { return Reply{200, bytes, "image/png"}; });

    ASSERT_TRUE(hydrate(documentShowing({name})));

    // The GET proves that a file with the right name is not enough: its content was checked and
    // found not to match.
    EXPECT_EQ(server.lines(), std::vector<std::string>{"GET /assets/" + name});
    EXPECT_EQ(FrameAssetHandler::storedData(name), bytes);
}

} // namespace
} // namespace morvex::test
