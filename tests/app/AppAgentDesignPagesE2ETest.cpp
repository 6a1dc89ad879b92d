#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "platform/GLibMainQueue.h"
#include "storybook/StoryIndexFetcher.h"
#include "storybook/WorkspaceService.h"
#include "tests/app/RunningMorvex.h"
#include "tests/storybook/ProjectTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Artifacts.h"
#include "tests/support/ui/PngImage.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::awaitResult;

const fs::path kDesignPageAgent = morvex::test::sourcePath("tests/peers/mcp-client");
const fs::path kDesignPageProject = morvex::test::sourcePath("tests/peers/storybook");
const fs::path kTailwindProject = morvex::test::sourcePath("tests/peers/storybook-tailwind");

// Every file of the project by its path, with its bytes; Git's own folder
// and the linked packages are the tools', not the project's.
std::map<std::string, std::string> projectFileBytes(const fs::path& repository) {
    std::map<std::string, std::string> files;
    for (auto entry = fs::recursive_directory_iterator(repository);
         entry != fs::recursive_directory_iterator(); ++entry) {
        auto name = entry->path().filename();
        if (name == ".git" || name == "node_modules") {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file())
            files[fs::relative(entry->path(), repository).string()] = readFile(entry->path()).value_or("");
    }
    return files;
}

std::string toolText(const nlohmann::json& result) {
    return result.contains("content") ? result["content"][0].value("text", "") : std::string();
}

// The application started on a document of its own, connected to a copy of
// `peer` whose Storybook command the person allowed on this computer before;
// an agent script of the MCP client peer then drives its endpoint.
class AppAgentDesignPagesE2ETest : public ::testing::Test {
  protected:
    // `adjust` changes the project copy before it is connected.
    void startOn(const fs::path& peer, const std::function<void(const fs::path&)>& adjust = {}) {
        ASSERT_TRUE(fs::exists(kDesignPageAgent / "node_modules/@modelcontextprotocol/sdk/package.json") &&
                    fs::exists(peer / "node_modules/.bin/storybook"))
            << "run tests/peers/install.sh first";
        ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
        repository = test::makePeerRepository(peer);
        if (adjust) adjust(repository);
        projectBefore = projectFileBytes(repository);

        GLibMainQueue queue;
        auto service = WorkspaceService::create(
            {.queue = queue, .indexProbe = std::make_shared<StoryIndexFetcher>(queue)});
        auto connection = awaitResult<WorkspaceConnection>(
            [&](auto done) { service->connect(repository.string(), ".", "", {}, std::move(done)); });
        ASSERT_TRUE(connection) << connection.error().message;

        document.id = Uuid::random();
        document.title = "Pages";
        document.pages = {CanvasPage::initial()};
        auto file = home.root() / "Pages.morvex";
        ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));

        app.emplace(home.root(), file, std::vector<WorkspaceConnection>{*connection});
        ASSERT_FALSE(app->display().empty()) << "the application's X server did not start";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!test::loopbackPortAccepts() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(test::loopbackPortAccepts());
    }

    // The answers of the agent script `name`, given the endpoint, the project
    // and where to save its screenshot.
    nlohmann::json runAgent(const std::string& name) {
        int status = -1;
        auto output = test::commandOutput("node '" + (kDesignPageAgent / name).string() +
                                              "' http://127.0.0.1:7357/mcp '" + repository.string() + "' '" +
                                              screenshot.string() + "'",
                                          status);
        EXPECT_EQ(status, 0) << output;
        auto report = nlohmann::json::parse(output, nullptr, false);
        EXPECT_FALSE(report.is_discarded()) << output;
        return report.is_discarded() ? nlohmann::json::object() : report;
    }

    std::optional<test::PngImage> savedScreenshot(const std::string& artifact) {
        auto png = readFile(screenshot);
        if (!png) return std::nullopt;
        std::vector<std::uint8_t> bytes(png->begin(), png->end());
        test::saveArtifact(artifact, bytes);
        return test::PngImage::decode(bytes);
    }

    test::TempHome home;
    fs::path repository;
    std::map<std::string, std::string> projectBefore;
    MorvexDocument document;
    std::optional<test::RunningMorvex> app;
    fs::path screenshot = home.root() / "design-page.png";
};

TEST_F(AppAgentDesignPagesE2ETest, AnAgentWritesAVerifiedLiveDesignPageBesideTheProject) {
    ASSERT_NO_FATAL_FAILURE(startOn(kDesignPageProject));
    auto report = runAgent("agent-designs-pages.mjs");
    for (const char* step : {"connect", "start", "prepare", "add", "update", "state", "stop"})
        EXPECT_TRUE(report.contains(step) && !report[step].value("isError", false))
            << step << ": " << report.value(step, nlohmann::json()).dump();

    auto prepared = nlohmann::json::parse(toolText(report["prepare"]), nullptr, false);
    EXPECT_EQ(prepared.value("indexed", false), true) << report["prepare"].dump();

    // Refused by the project's compiler before a byte was written.
    for (const char* step : {"refusedAdd", "refusedUpdate"}) {
        EXPECT_TRUE(report[step].value("isError", false)) << step;
        EXPECT_NE(toolText(report[step]).find("Source syntax check failed before saving"), std::string::npos)
            << step << ": " << toolText(report[step]);
    }

    EXPECT_TRUE(report["throwing"].value("isError", false));
    auto throwing = toolText(report["throwing"]);
    EXPECT_TRUE(throwing.find("Design-page source saved with itemId ") != std::string::npos &&
                throwing.find("Broken on purpose") != std::string::npos)
        << throwing;

    auto receipt = nlohmann::json::parse(toolText(report["update"]), nullptr, false);
    ASSERT_TRUE(receipt.is_object()) << report["update"].dump();
    EXPECT_EQ(receipt["previewRendered"], true);
    // The peer carries esbuild (through its Storybook), not TypeScript.
    EXPECT_EQ(receipt["syntaxValidation"], "esbuild");
    EXPECT_EQ(receipt["slug"], "agent-page");
    EXPECT_EQ(receipt["documentId"], document.id.toString());
    fs::path module = receipt.value("modulePath", "");
    auto root = module.parent_path().parent_path().parent_path().parent_path();
    EXPECT_TRUE(module.string().starts_with(home.root().string())) << module;
    EXPECT_EQ(module.filename(), "Page.tsx");
    EXPECT_EQ(root.filename(), document.id.toString()) << module;
    EXPECT_EQ(root.parent_path().filename(), "Previews") << module;
    auto written = readFile(module).value_or("");
    EXPECT_NE(written.find("Updated by the agent"), std::string::npos) << written;
    EXPECT_TRUE(fs::exists(root / ".morvex/design-pages/MorvexDesignPages.stories.tsx"));
    EXPECT_FALSE(fs::exists(root / ".morvex/design-pages/broken"));

    // The project's Button on the page's green: the page rendered live.
    ASSERT_FALSE(report["screenshot"].value("isError", true))
        << report["screenshot"].dump() << "\n"
        << toolText(report.value("diagnostics", nlohmann::json()));
    auto image = savedScreenshot("agent-design-page.png");
    ASSERT_TRUE(image);
    int green = 0, samples = 0;
    for (int y = 0; y < image->height(); y += 4)
        for (int x = 0; x < image->width(); x += 4, ++samples)
            if (test::colourNear(image->pixel(x, y), 10, 125, 59, 12)) ++green;
    EXPECT_GT(green, samples / 2) << "the design page fills its frame";
    EXPECT_LT(green, samples) << "the Button is drawn on it";

    EXPECT_EQ(projectFileBytes(repository), projectBefore) << "the project's own files are untouched";
}

// A TypeScript component in a folder of its own that reaches a helper by a
// relative import, styled by Tailwind utilities of the project's PostCSS.
TEST_F(AppAgentDesignPagesE2ETest, APageDrawsTheProjectsOwnTypeScriptComponentWithItsStyles) {
    // The peer lists React's modules for Vite to bundle up front, which a
    // library of its own seldom does: without them, what a page needs beyond
    // the stories is Morvex's to provide.
    ASSERT_NO_FATAL_FAILURE(startOn(kTailwindProject, [](const fs::path& project) {
        test::writeText(project / ".storybook/main.js", R"(export default {
  stories: ['../src/**/*.stories.@(js|jsx|ts|tsx)'],
  framework: { name: '@storybook/react-vite', options: {} },
  core: { disableTelemetry: true },
  viteFinal: (config) => ({ ...config, esbuild: { ...config.esbuild, jsx: 'automatic' } }),
};
)");
        test::git(project, {"commit", "-q", "-am", "Nothing bundled up front"});
    }));
    auto report = runAgent("agent-designs-page-with-project-component.mjs");
    for (const char* step : {"connect", "start", "prepare", "add", "stop"})
        EXPECT_TRUE(report.contains(step) && !report[step].value("isError", false))
            << step << ": " << report.value(step, nlohmann::json()).dump() << "\n"
            << toolText(report.value("diagnostics", nlohmann::json()));
    auto receipt = nlohmann::json::parse(toolText(report["add"]), nullptr, false);
    ASSERT_TRUE(receipt.is_object()) << report["add"].dump();
    EXPECT_EQ(receipt["previewRendered"], true);

    auto shot = report.value("screenshot", nlohmann::json::object());
    ASSERT_FALSE(shot.value("isError", true)) << shot.dump();
    auto image = savedScreenshot("agent-design-page-project-component.png");
    ASSERT_TRUE(image);
    // The Button's Tailwind background, only there when its utility classes
    // were generated and its module loaded.
    int buttonPixels = 0;
    for (int y = 0; y < image->height(); y += 2)
        for (int x = 0; x < image->width(); x += 2)
            if (test::colourNear(image->pixel(x, y), 180, 40, 90, 12)) ++buttonPixels;
    EXPECT_GT(buttonPixels, 1000) << "the Button is drawn with its background";

    EXPECT_EQ(projectFileBytes(repository), projectBefore) << "the project's own files are untouched";
}

} // namespace
} // namespace morvex
