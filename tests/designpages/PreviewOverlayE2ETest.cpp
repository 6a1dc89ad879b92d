/*
 * Runs Storybook over sample project repositories and reads back what it serves and renders. Each
 * test records the project's files, starts the server on its own port, checks the story list,
 * compares one rendered story and then stops the server. The file comparison comes after the stop,
 * so it also covers whatever the start, the rendering and the stop may have written.
 */
#include "tests/designpages/PeerStorybookTest.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using test::awaitResult;
using test::kPeer;
using test::kTailwindPeer;
using test::makePeerRepository;
using test::projectFiles;

class PreviewOverlayE2ETest : public test::PeerStorybookTest {};

TEST_F(PreviewOverlayE2ETest, TheProjectsStorybookServesADesignPageAndLeavesTheProjectAsItWas) {
    auto repository = makePeerRepository(kPeer);
    const auto before = projectFiles(repository);
    // A page and the story that renders it, where the document keeps them.
    const auto pages = designRoot / ".morvex/design-pages";
    test::writeText(pages / "welcome/Page.tsx", R"(import { Button } from "@morvex/project/src/Button";

export default function Page(): JSX.Element {
  return (
    <main id="design-page">
      <Button label="From the design page" primary />
    </main>
  );
}
)");
    test::writeText(pages / "MorvexDesignPages.stories.tsx", R"(import Welcome from "./welcome/Page";

export default { title: "Morvex Design Pages" };

export const Preview = { render: () => <Welcome /> };
)");

    // A fatal failure inside a helper only returns from that helper; this wrapper ends the test as
    // well, so the story checks do not run against a server that failed to start.
    ASSERT_NO_FATAL_FAILURE(startStorybook(repository, "http://127.0.0.1:6230"));
    auto entries = storyEntries();
    EXPECT_TRUE(entries.contains("morvex-design-pages--preview")) << entries.dump();
    EXPECT_TRUE(entries.contains("components-button--primary")) << entries.dump();

    EXPECT_EQ(
        renderedStory("morvex-design-pages--preview",
                      "document.querySelector('#design-page button.button--primary')?.textContent ?? ''"),
        "From the design page");

    awaitResult<bool>([&](auto done) { service->stopStorybookAndWait(std::move(done)); });
    EXPECT_TRUE(projectFiles(repository) == before) << "the project's own files changed";
    EXPECT_EQ(test::git(repository, {"status", "--porcelain", "--ignored"}), "!! node_modules\n");
}

// Tailwind's utilities exist only when the project's PostCSS configuration,
// found from the project's own Vite root, runs on its stylesheet.
TEST_F(PreviewOverlayE2ETest, AStoryStyledThroughTheProjectsPostCssRendersStyled) {
    auto repository = makePeerRepository(kTailwindPeer);
    const auto before = projectFiles(repository);
    ASSERT_NO_FATAL_FAILURE(startStorybook(repository, "http://127.0.0.1:6260"));
    auto entries = storyEntries();
    EXPECT_TRUE(entries.contains("fixtures-badge--styled")) << entries.dump();
    EXPECT_TRUE(entries.contains("components-button--primary")) << entries.dump();

    auto style = renderedStory("fixtures-badge--styled", R"((() => {
        const badge = document.getElementById('badge');
        if (!badge) return '';
        const style = getComputedStyle(badge);
        return JSON.stringify([style.backgroundColor, style.paddingLeft, style.color]);
    })())");
    // Computed styles give colours as rgb() and lengths in px, so the text must match exactly; a
    // missing badge gives an empty string and fails too.
    const std::string styled = R"json(["rgb(12, 34, 56)","7px","rgb(250, 240, 230)"])json";
    EXPECT_EQ(style, styled);

    awaitResult<bool>([&](auto done) { service->stopStorybookAndWait(std::move(done)); });
    EXPECT_TRUE(projectFiles(repository) == before) << "the project's own files changed";
}

} // namespace
} // namespace morvex
