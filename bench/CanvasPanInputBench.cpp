// How smoothly the running application pans its canvas under a person's
// hand: real wheel notches through the X server's XTEST extension, into the
// application's own window on an X server of its own, over real documents.
// The cases, in one run so that the empty canvas is the floor the others
// are held to: an empty canvas; 2,000 HTML frames at zoom 0.18, about 200
// on screen; 40 stories of a generated component library served by
// Storybook, fitted, all live on screen; 3,000 HTML frames at zoom 0.1,
// about 550 on screen (the application's X screen is 1600 by 1000). Each
// reports the display frame intervals the application's own frame recorder
// saw (p50, p95, p99, worst), the wheel notches sent and the frames drawn,
// the CPU the application's process tree used, in cores, and the p95 of
// each section of main-thread work the recorder times.
//
// `morvex-canvas-pan-input-bench [pan-seconds [case]]` (default 12 s, all
// cases; one case by its number, 1 to 3, with the empty canvas). Run it pinned
// as the issue measures it, the whole tree on four cores:
// `taskset -c 9-12 build/bench/morvex-canvas-pan-input-bench`. GSK_RENDERER
// reaches the application, to compare GTK's renderers. Needs Xvfb,
// dbus-run-session and the Storybook peer (tests/peers/install.sh) for the
// stories; port 7357 must be free.

#include "bench/ApplicationEndpoint.h"
#include "bench/ApplicationStart.h"
#include "bench/BenchArguments.h"
#include "bench/GeneratedDocument.h"
#include "bench/LibraryProject.h"
#include "bench/ProcessCpu.h"
#include "bench/ServedApplication.h"
#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/DisplayInput.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace morvex;
using namespace morvex::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kLongestStart = std::chrono::seconds(180);
constexpr auto kLongestPreparation = std::chrono::seconds(300);
// A fast spin of a wheel, or a touchpad's stream of small steps.
constexpr auto kNotchInterval = std::chrono::milliseconds(8);
// One notch down for this many to the right: the generated pages are wide rows.
constexpr int kNotchesPerDownward = 4;
constexpr int kStoryCount = 40;
constexpr int kStoryColumns = 8;

struct PanFigures {
    double p50 = 0, p95 = 0, p99 = 0, worst = 0;
    int frames = 0;
    int notches = 0;
    double cores = 0;
    int onScreen = 0;
    int live = 0;
    // The canvas's own sections of a frame's work, p95 in ms, by name.
    std::vector<std::pair<std::string, double>> sections;
};

// How the camera starts: as the document opens, fitted to all items, or
// centred on one item at a zoom.
struct Camera {
    enum class Kind { asOpened, fitted, centred } kind = Kind::asOpened;
    std::size_t item = 0;
    double zoom = 1;
};

struct PanCase {
    std::string name;
    // The document; none when it cannot be made.
    std::function<std::optional<MorvexDocument>()> document;
    Camera camera;
    // Whether stills stand for the items (then the bench waits for those on screen to be drawn).
    bool stills = true;
    // The pan turns back this often, so that it stays over the same items.
    std::chrono::milliseconds sweep{600};
};

nlohmann::json performance(const std::string& action, nlohmann::json arguments = nlohmann::json::object()) {
    arguments["action"] = action;
    return toolJson(callEndpointTool("canvas_performance", arguments));
}

std::optional<nlohmann::json> resources() {
    try {
        return performance("status")["resources"];
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Waits until the document shows and what is on screen has its stills (or
// its live views), then until nothing changes for a few seconds.
bool waitUntilSettled(const PanCase& panCase) {
    nlohmann::json last;
    auto lastChange = Clock::now();
    bool settled = waitFor(
        [&] {
            auto counts = resources();
            if (!counts || counts->value("documentPresented", 0) == 0) return false;
            int visible = counts->value("visibleThumbnails", 0);
            int ready = counts->value("readyVisibleThumbnails", 0);
            bool drawn = !panCase.stills || (visible > 0 && ready >= visible);
            nlohmann::json shown = {visible, ready, counts->value("liveViews", 0),
                                    counts->value("readyVisibleDetailViews", 0)};
            if (shown != last) {
                last = shown;
                lastChange = Clock::now();
            }
            return drawn && Clock::now() - lastChange > std::chrono::seconds(4);
        },
        kLongestPreparation, std::chrono::milliseconds(500));
    if (!settled)
        std::fprintf(stderr, "%s: last seen [visible stills, ready, live views, ready detail views] %s\n",
                     panCase.name.c_str(), last.dump().c_str());
    return settled;
}

// Real wheel notches over the window's middle for `seconds`, to the right
// and a little down, then back, turning every sweep; the recorder's figures.
std::optional<PanFigures> pan(const ServedApplication& app, const PanCase& panCase, int seconds) {
    test::DisplayInput input(app.display());
    test::DisplayInput::Window window;
    if (!input.available() || !input.largestWindow(window) || !input.focusLargestWindow()) {
        std::fprintf(stderr, "no window to pan on %s\n", app.display().c_str());
        return std::nullopt;
    }
    int x = window.x + window.width / 2, y = window.y + window.height / 2;
    auto before = performance("status")["resources"];
    // Said before the first notch, so that a profiler can be attached for the pan alone.
    std::printf("panning %s, application pid %d\n", panCase.name.c_str(), static_cast<int>(app.pid()));
    std::fflush(stdout);
    performance("start");
    std::map<pid_t, double> cpuBefore = treeCpuByProcess(app.pid());
    auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
    PanFigures figures;
    int step = 0;
    for (auto next = start; next < end; next += kNotchInterval) {
        std::this_thread::sleep_until(next);
        bool forward = ((next - start) / panCase.sweep) % 2 == 0;
        input.wheelButton(x, y, forward ? 7 : 6);
        ++figures.notches;
        if (++step % kNotchesPerDownward != 0) continue;
        input.wheelButton(x, y, forward ? 5 : 4);
        ++figures.notches;
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = treeCpuSecondsSince(app.pid(), cpuBefore);
    auto status = performance("stop");
    auto intervals = status["timings"]["displayFrameInterval"];
    figures.p50 = intervals.value("p50Ms", 0.0);
    figures.p95 = intervals.value("p95Ms", 0.0);
    figures.p99 = intervals.value("p99Ms", 0.0);
    figures.worst = intervals.value("maxMs", 0.0);
    figures.frames = intervals.value("count", 0);
    figures.cores = cpu / elapsed;
    for (const auto& [name, timing] : status["timings"].items())
        if (name != "displayFrameInterval" && timing.is_object())
            figures.sections.emplace_back(name, timing.value("p95Ms", 0.0));
    figures.onScreen = before.value("visibleThumbnails", 0);
    figures.live = before.value("liveViews", 0);
    return figures;
}

std::optional<fs::path> writeDocument(const fs::path& home, const MorvexDocument& document) {
    auto file = home / "Pan.morvex";
    auto text = encodeMorvexDocument(document, DocumentLayout::pretty);
    if (!text || !writeFileAtomically(file, *text)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return std::nullopt;
    }
    return file;
}

void placeCamera(const Camera& camera, const MorvexDocument& document) {
    switch (camera.kind) {
    case Camera::Kind::asOpened:
        return;
    case Camera::Kind::fitted:
        callEndpointTool("canvas_fit_all", nlohmann::json::object());
        return;
    case Camera::Kind::centred:
        if (camera.item < document.items.size())
            performance("focus",
                        {{"itemId", document.items[camera.item].id.toString()}, {"zoom", camera.zoom}});
        return;
    }
}

std::optional<PanFigures> measure(const PanCase& panCase, int seconds) {
    ScratchFolder home("morvex-pan-input-bench");
    auto document = panCase.document();
    auto file = document ? writeDocument(home.path(), *document) : std::nullopt;
    if (!file) return std::nullopt;
    auto app = ServedApplication::start(home.path(), *file, kLongestStart);
    if (!app) return std::nullopt;
    try {
        // Once the document shows, so that the camera is not placed again by its opening.
        waitFor(
            [] { return resources().value_or(nlohmann::json::object()).value("documentPresented", 0) != 0; },
            kLongestStart);
        placeCamera(panCase.camera, *document);
        if (!waitUntilSettled(panCase))
            std::fprintf(stderr, "%s: the canvas never settled; panning anyway\n", panCase.name.c_str());
        return pan(*app, panCase, seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", panCase.name.c_str(), error.what());
        return std::nullopt;
    }
}

MorvexDocument emptyDocument() {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Empty";
    document.pages = {CanvasPage::initial()};
    return document;
}

// The library's Storybook runs as long as the cases do.
struct Library {
    fs::path folder;
    std::optional<test::ProcessGroup> storybook;
    std::vector<std::string> storyIDs;
    std::string url;
};

std::optional<MorvexDocument> storyDocument(Library& library) {
    if (library.storyIDs.empty()) {
        int port = 6107;
        library.storybook = startLibraryStorybook(library.folder / "library", kStoryCount, port);
        if (library.storybook) library.storyIDs = libraryStoryIDs(port);
        library.url = "http://127.0.0.1:" + std::to_string(port);
    }
    if (library.storyIDs.empty()) {
        std::fprintf(stderr, "the library's Storybook did not list its stories\n");
        return std::nullopt;
    }
    MorvexDocument document = emptyDocument();
    document.title = "Stories";
    for (std::size_t i = 0; i < library.storyIDs.size(); ++i) {
        double x = static_cast<double>(i % kStoryColumns) * 190.0;
        double y = static_cast<double>(i / kStoryColumns) * 170.0;
        document.items.push_back(
            CanvasNode::make(library.storyIDs[i], x, y, 160, 120,
                             StoryArtboardContent{library.url, library.storyIDs[i], {}, {}, {}}));
    }
    document.workspace = WorkspaceConnection{
        "project", (library.folder / "library").string(), std::nullopt, ".", library.url, {}};
    return document;
}

void print(const PanCase& panCase, const PanFigures& figures, double floorP95) {
    std::printf("%-28s p50 %6.1f  p95 %6.1f  p99 %6.1f  worst %6.1f ms  frames %5d for %5d notches  "
                "%4.2f cores  on screen %d stills, %d live views  p95/floor %.2f\n",
                panCase.name.c_str(), figures.p50, figures.p95, figures.p99, figures.worst, figures.frames,
                figures.notches, figures.cores, figures.onScreen, figures.live,
                floorP95 > 0 ? figures.p95 / floorP95 : 0);
    std::printf("    main-thread sections, p95 ms:");
    for (const auto& [name, p95] : figures.sections)
        std::printf(" %s %.1f", name.c_str(), p95);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    auto numbers = numberArguments(argc, argv);
    int seconds = numbers.empty() || numbers[0] <= 0 ? 12 : numbers[0];
    if (!endpointPortIsFree()) return 1;
    const char* renderer = std::getenv("GSK_RENDERER");
    std::printf("wheel pans of %d s, a notch right every %lld ms and one down with every %d; renderer %s\n",
                seconds, static_cast<long long>(kNotchInterval.count()), kNotchesPerDownward,
                renderer ? renderer : "(the application's choice)");
    ScratchFolder libraryHome("morvex-pan-input-library");
    Library library{libraryHome.path(), std::nullopt, {}, {}};
    // The generated pages lie in rows of a hundred: the camera centres on
    // the middle of the page.
    std::vector<PanCase> cases = {
        {"empty canvas", [] { return std::optional(emptyDocument()); }, {}, false},
        {"2,000 HTML frames",
         [] { return std::optional(generatedHTMLDocument(2000)); },
         {Camera::Kind::centred, 1050, 0.18},
         true},
        {"40 live stories",
         [&library] { return storyDocument(library); },
         {Camera::Kind::fitted},
         false,
         std::chrono::milliseconds(200)},
        {"3,000 HTML frames, zoom 0.1",
         [] { return std::optional(generatedHTMLDocument(3000)); },
         {Camera::Kind::centred, 1550, 0.1},
         true},
    };
    int status = 0;
    double floorP95 = 0;
    int only = numbers.size() > 1 ? numbers[1] : 0;
    for (const PanCase& panCase : cases) {
        auto index = &panCase - cases.data();
        if (only > 0 && index != 0 && index != only) continue;
        auto figures = measure(panCase, seconds);
        if (!figures) {
            status = 1;
            continue;
        }
        if (&panCase == &cases.front()) floorP95 = figures->p95;
        print(panCase, *figures, floorP95);
    }
    return status;
}
