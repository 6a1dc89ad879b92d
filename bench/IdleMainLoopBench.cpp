// How late the running application's main loop answers while nothing
// happens, with no project, a project of a few hundred stories and one of
// 20,000, each shown in 20 story artboards served by a stand-in Storybook.
// A probe through the main loop (see MainLoopProbe.h) falls due every 20 ms
// for a while after the tab settled, and how late each is answered is
// reported as p50, p99 and the worst.
//
// It starts the application on the display it is given, with a session bus
// of its own, and uses 127.0.0.1:7357, so no other Morvex may run:
// `xvfb-run -a build/bench/morvex-idle-bench [seconds per size]`.

#include "bench/ApplicationStart.h"
#include "bench/GeneratedStoryIndex.h"
#include "bench/MainLoopProbe.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/RunningMorvex.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/support/LoopbackHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

using namespace morvex;
using namespace morvex::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kArtboards = 20;
constexpr int kStoriesPerComponent = 10;
// Opening a large project keeps the loop busy for a while; measuring starts
// once the tab has had this long and then answered ten probes in a row promptly.
constexpr auto kSettling = std::chrono::seconds(20);
constexpr auto kLongestSettling = std::chrono::seconds(240);

std::string componentName(int component) {
    return "Component" + std::to_string(component);
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// A Git repository with a Storybook folder and the sources of the components shown.
fs::path makeProject(const fs::path& home) {
    auto project = home / "project";
    fs::create_directories(project / ".storybook");
    fs::create_directories(project / "src");
    (void)writeFileAtomically(project / ".storybook" / "main.js", "export default { stories: [] };\n");
    (void)writeFileAtomically(project / "package.json", R"({"name": "idle-bench"})");
    for (int component = 0; component < kArtboards; ++component) {
        (void)writeFileAtomically(project / "src" / (componentName(component) + ".tsx"),
                                  "export const C = () => null;\n");
        (void)writeFileAtomically(project / "src" / (componentName(component) + ".stories.tsx"),
                                  "export default {};\n");
    }
    run("git -C '" + project.string() + "' init -q -b main && git -C '" + project.string() +
        "' -c user.name=b -c user.email=b@example.com commit -q --allow-empty -m first");
    return project;
}

fs::path writeDocument(const fs::path& home, int stories, const std::string& storybookURL) {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Idle";
    document.pages = {CanvasPage::initial()};
    for (int i = 0; i < kArtboards; ++i) {
        double x = (i % 5) * 420.0;
        double y = (i / 5) * 340.0;
        if (stories == 0) {
            document.items.push_back(CanvasNode::make("Frame " + std::to_string(i), x, y, 400, 300,
                                                      HTMLArtboardContent{"<p>Idle</p>"}));
            continue;
        }
        int component = i % std::max(1, stories / kStoriesPerComponent);
        std::string id = "section" + std::to_string(component / 20) + "-component" +
                         std::to_string(component) + "--story0";
        document.items.push_back(CanvasNode::make(componentName(component), x, y, 400, 300,
                                                  StoryArtboardContent{storybookURL, id, {}, {}, {}}));
    }
    if (stories > 0)
        document.workspace =
            WorkspaceConnection{"project", (home / "project").string(), std::nullopt, ".", storybookURL, {}};
    auto file = home / "Idle.morvex";
    (void)writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty));
    return file;
}

void settle() {
    std::this_thread::sleep_for(kSettling);
    auto deadline = Clock::now() + kLongestSettling;
    for (int prompt = 0; prompt < 10 && Clock::now() < deadline;) {
        prompt = probeMainLoopOnce() < 50 ? prompt + 1 : 0;
        std::this_thread::sleep_for(kMainLoopProbeInterval);
    }
}

MainLoopLateness measure(int stories, std::chrono::seconds span) {
    bench::ScratchFolder home("morvex-idle-bench");
    test::LoopbackHttpServer storybook;
    storybook.route("/index.json", {.body = bench::generatedStoryIndex(stories)});
    storybook.route("/iframe.html",
                    {.contentType = "text/html",
                     .body = "<!doctype html><html><body><button>Story</button></body></html>"});
    if (stories > 0) makeProject(home.path());
    auto document = writeDocument(home.path(), stories, storybook.baseURL());
    auto app = test::RunningMorvex::onThisDisplay(home.path(), document);
    if (app.display().empty()) {
        std::fprintf(stderr, "no display: run it under xvfb-run -a\n");
        std::exit(1);
    }
    MainLoopLateness result;
    test::serveWhile([&] {
        if (!bench::waitFor([] { return test::loopbackPortAccepts(); }, std::chrono::seconds(60),
                            std::chrono::milliseconds(100))) {
            std::fprintf(stderr, "the application's endpoint never listened\n");
            std::exit(1);
        }
        settle();
        result = probeMainLoop(span);
    });
    return result;
}

} // namespace

int main(int argc, char** argv) {
    auto span = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 60);
    if (!bench::endpointPortIsFree()) return 1;
    std::printf("Idle main-loop lateness over %lld s, probed every %lld ms (ms)\n",
                static_cast<long long>(span.count()), static_cast<long long>(kMainLoopProbeInterval.count()));
    std::printf("%8s %8s %8s %8s %8s\n", "stories", "samples", "p50", "p99", "worst");
    for (int stories : {0, 351, 20'000}) {
        auto lateness = measure(stories, span);
        std::printf("%8d %8zu %8.1f %8.1f %8.1f\n", stories, lateness.samples, lateness.p50, lateness.p99,
                    lateness.worst);
        std::fflush(stdout);
    }
    return 0;
}
