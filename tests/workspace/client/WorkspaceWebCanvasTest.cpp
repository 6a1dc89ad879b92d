#include "workspace/client/WorkspaceWebCanvas.h"

#include "document/CanvasModel.h"
#include "platform/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace morvex::test {
namespace {

const std::string kCanvasOrigin = "https://team.acct.workers.dev";
const std::string kCanvasShareToken = std::string(36, 'c') + std::string(36, '-');

TEST(WorkspaceWebCanvasTest, OnlyAShortLinkOfTheServerIsEverHandedOut) {
    WorkspaceWebLinkSettings settings;
    auto viewer = WorkspaceWebLink::url(kCanvasOrigin, kCanvasShareToken, settings);
    ASSERT_TRUE(viewer);
    const std::string shortLink = "https://morvex.app/s/AbCdEfGhIjKlMnOpQrStUv";
    struct Case {
        const char* name;
        std::optional<std::string> serverURL;
        std::string origin;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"a short link", shortLink, kCanvasOrigin, shortLink},
        {"no url", std::nullopt, kCanvasOrigin, viewer},
        {"the server's own page", kCanvasOrigin + "/view/" + kCanvasShareToken, kCanvasOrigin, viewer},
        {"a file on this computer", "file:///etc/passwd", kCanvasOrigin, viewer},
        {"a script", "javascript:alert(1)", kCanvasOrigin, viewer},
        {"a look-alike host", "https://morvex.app.example.com/s/AbCdEfGhIjKlMnOpQrStUv", kCanvasOrigin,
         viewer},
        {"no web-link workspace", std::nullopt, "https://team.example.com", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceWebShare share{kCanvasShareToken, "2026-01-01T00:00:00Z", c.serverURL, std::nullopt};
        EXPECT_EQ(webShareLink(share, c.origin, settings), c.link);
    }
}

TEST(WorkspaceWebCanvasTest, APublicationTakesTheWholeCanvasAndItsProjectFolders) {
    ManualMainQueue queue;
    CanvasModel model(queue);
    ASSERT_TRUE(model.add(CanvasNode::make("One", 0, 0, 100, 100, HTMLArtboardContent{"<p>1</p>"}), false));
    model.addPage();
    ASSERT_TRUE(model.add(CanvasNode::make("Two", 0, 0, 100, 100, HTMLArtboardContent{"<p>2</p>"}), false));
    model.setCanvasGlobals({{"theme", "dark"}});
    WorkspaceReference reference{Uuid::random(), kCanvasOrigin, 3, ""};

    auto bare = webPublicationOf(model, reference, {}, std::nullopt);
    EXPECT_EQ(bare.nodes.size(), 2u);
    EXPECT_EQ(bare.pages.size(), 2u);
    EXPECT_EQ(bare.rendering.globals, (StringMap{{"theme", "dark"}}));
    EXPECT_FALSE(bare.rendering.repositoryRoot);
    EXPECT_FALSE(bare.rendering.projectRoot);
    EXPECT_FALSE(bare.sourceFingerprint);

    WorkspaceConnection project;
    project.repositoryRoot = "/work/site";
    project.storybookRelativePath = "apps/storybook";
    model.connectWorkspace(project);
    auto fingerprint = webFingerprintOf(model);
    ASSERT_TRUE(fingerprint);
    EXPECT_EQ(fingerprint->size(), 64u);
    auto connected = webPublicationOf(model, reference, {{bare.nodes[0].id, "<p>kept</p>"}}, fingerprint);
    EXPECT_EQ(connected.rendering.repositoryRoot, std::filesystem::path("/work/site"));
    EXPECT_EQ(connected.rendering.projectRoot, std::filesystem::path("/work/site/apps/storybook"));
    EXPECT_EQ(connected.pausedHTML.size(), 1u);
    EXPECT_EQ(connected.sourceFingerprint, fingerprint);
    EXPECT_EQ(connected.reference, reference);
}

} // namespace
} // namespace morvex::test
