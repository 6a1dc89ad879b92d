// Selecting and moving one layer of an HTML frame page of 5,000 elements
// with the real design editor runtime in a WebKit view: the time from the
// pointer event to the selection box placed and laid out for the next frame
// (goal: at most 16 ms), for the press that selects and for each move of the
// drag, and how long until that next frame begins. The events are dispatched
// in the page, as the view's own input would reach the runtime; the figures
// are measured there with the page's clock.
// It needs a display: run it as `xvfb-run -a build/bench/morvex-layer-selection-bench`.

#include "design/DesignEditorCalls.h"
#include "tests/support/ui/MainLoopWait.h"
#include "tests/support/ui/WebViewWindow.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <vector>

using namespace morvex;

namespace {

constexpr double kGoalMs = 16;
// 1,000 cards of a heading, a text, a badge and a button: 5,000 elements.
constexpr int kCards = 1000;
constexpr int kMovesPerDrag = 4;

std::string fiveThousandElementPage() {
    std::string html = R"(<!doctype html><html><head><style>
body { margin: 0; font: 12px sans-serif; }
main { display: flex; flex-wrap: wrap; gap: 8px; padding: 8px; }
.card { width: 140px; padding: 6px; border-radius: 6px; background: #f4f5f7; }
.card h4 { margin: 0 0 4px; } .card p { margin: 0; } .badge { color: #3b6ef5; }
</style></head><body><main data-morvex-design-root>)";
    for (int card = 0; card < kCards; ++card) {
        std::string n = std::to_string(card);
        html += "<div class=\"card\" id=\"card-" + n + "\"><h4>Card " + n + "</h4><p>Body text of card " + n +
                "</p><span class=\"badge\">New</span><button>Open</button></div>";
    }
    return html + "</main></body></html>";
}

// One select-and-drag of the card `index` in the page; answers the times in ms.
constexpr const char* kSelectAndMove = R"(
const chrome = document.querySelector('[data-morvex-overlay="design-editor"]').shadowRoot;
const box = chrome.querySelector('.box');
const card = document.getElementById('card-' + index);
// A card further down is scrolled to first, as a person would, and the
// frame that scroll brings is over before the press.
card.scrollIntoView({block: 'center'});
const nextFrame = () => new Promise((done) => requestAnimationFrame(() => done(performance.now())));
await nextFrame();
const start = card.getBoundingClientRect();
const fire = (type, x, y, buttons) => {
    const target = document.elementFromPoint(x, y) || document.documentElement;
    target.dispatchEvent(new PointerEvent(type, {bubbles: true, cancelable: true, composed: true,
        pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, buttons, clientX: x, clientY: y}));
};
// The box's place and size as the next frame draws them: reading them
// runs the style and layout work that drawing would.
const drawn = () => { const r = box.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
const x = start.left + 3, y = start.top + 3;
let began = performance.now();
fire('pointerdown', x, y, 1);
if (!drawn()) throw new Error('no selection box after the press');
const select = performance.now() - began;
const selectFrame = (await nextFrame()) - began;
const moves = [];
for (let step = 1; step <= movesCount; ++step) {
    began = performance.now();
    fire('pointermove', x + step * 6, y + step * 4, 1);
    drawn();
    moves.push(performance.now() - began);
}
fire('pointerup', x + movesCount * 6, y + movesCount * 4, 0);
// Back where it was, so every drag starts from the same layout.
card.style.removeProperty('left');
card.style.removeProperty('top');
card.style.removeProperty('translate');
card.style.removeProperty('transform');
return JSON.stringify({select, selectFrame, moves});
)";

struct Figures {
    std::vector<double> samples;
    void add(double ms) { samples.push_back(ms); }
    void report(benchmark::State& state, const std::string& name) {
        if (samples.empty()) return;
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
        std::size_t p95 =
            std::min(sorted.size() - 1, static_cast<std::size_t>(0.95 * static_cast<double>(sorted.size())));
        state.counters[name + "MeanMs"] = mean;
        state.counters[name + "P95Ms"] = sorted[p95];
        state.counters[name + "WorstMs"] = sorted.back();
    }
};

void BM_SelectAndMoveOneLayerOfFiveThousand(benchmark::State& state) {
    if (!test::initGtk()) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return;
    }
    test::WebViewWindow window(1200, 800);
    if (!window.waitUntilShown()) {
        state.SkipWithError("the window did not show");
        return;
    }
    WebViewHost& view = window.view();
    bool reported = false;
    // What the page posts per drag (snapshots of every layer, the committed
    // document): most of a press's cost grows with it.
    double postedBytes = 0;
    view.addMessageHandler("morvexDesignEditor", [&](const std::string& json) {
        reported = true;
        postedBytes += static_cast<double>(json.size());
    });
    std::optional<Result<void>> loaded;
    view.setLoadHandler([&](Result<void> outcome) { loaded = std::move(outcome); });
    view.loadHtml(fiveThousandElementPage(), "http://localhost/");
    if (!test::runMainLoopUntil([&] { return loaded.has_value(); }) || !*loaded) {
        state.SkipWithError("the page did not load");
        return;
    }
    DesignEditorInstallArguments arguments;
    arguments.active = true;
    arguments.nonce = "layer-selection-bench";
    auto install = DesignEditorCalls::install(arguments);
    if (!install) {
        state.SkipWithError(install.error().message.c_str());
        return;
    }
    view.callAsyncJavaScript(*install, [](Result<std::string>) {});
    if (!test::runMainLoopUntil([&] { return reported; })) {
        state.SkipWithError("the editor did not report");
        return;
    }

    Figures select, selectFrame, move;
    postedBytes = 0;
    int drag = 0;
    for (auto _ : state) {
        // Cards spread over the page, the first screenful and far down alike.
        int index = (drag * 37) % kCards;
        ++drag;
        auto script =
            DesignEditorCalls::bind(kSelectAndMove, {{"index", index}, {"movesCount", kMovesPerDrag}});
        auto answer = test::waitForCallback<Result<std::string>>(
            [&](auto done) { view.callAsyncJavaScript(*script, std::move(done)); });
        if (!answer || !*answer) {
            state.SkipWithError(answer ? (*answer).error().message.c_str() : "the page did not answer");
            return;
        }
        auto times = nlohmann::json::parse(nlohmann::json::parse(**answer).get<std::string>());
        select.add(times["select"].get<double>());
        selectFrame.add(times["selectFrame"].get<double>());
        for (const auto& ms : times["moves"])
            move.add(ms.get<double>());
    }
    select.report(state, "select");
    move.report(state, "move");
    selectFrame.report(state, "toNextFrame");
    state.counters["postedKBPerDrag"] = postedBytes / 1024 / static_cast<double>(std::max(drag, 1));
    state.counters["goalMs"] = kGoalMs;
    state.counters["elements"] = 5 * kCards;
}
BENCHMARK(BM_SelectAndMoveOneLayerOfFiveThousand)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
