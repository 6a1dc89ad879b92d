// Kills the running application (SIGKILL) at random moments after edits it
// acknowledged, an agent's through its endpoint and a person's through the
// display's keys, starts it again on the same document, and looks for every
// one of them, with the canvas still taking edits and saves.
//
// A few kills on a small document here; MORVEX_CRASH_TRIALS and
// MORVEX_CRASH_ITEMS make the long runs (100 at 1,000 and at 10,000 items),
// MORVEX_CRASH_SEED repeats one. Also: kills just after a large file was
// opened, before anything but its journal knows the tab (MORVEX_EARLY_KILLS
// rounds), and edits answered while the disks are full.

#include "document/DocumentCoding.h"
#include "platform/AtomicFile.h"
#include "tests/app/DisplayInput.h"
#include "tests/app/RunningMorvex.h"
#include "tests/app/SmallDisk.h"
#include "tests/mcp/LoopbackClient.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Artifacts.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr unsigned long kRightArrow = 0xff53;
constexpr double kNudge = 1;
// Where the canvas lies in the window, clear of the side panels, the tab
// strip and the tool palette.
constexpr int kPanelWidth = 290;
constexpr int kStripHeight = 80;
constexpr int kToolsHeight = 140;

int numberFromEnvironment(const char* name, int fallback) {
    const char* given = std::getenv(name);
    return given ? std::stoi(given) : fallback;
}

// One tool call without a session: it acts on the tab in front.
json callTool(const std::string& name, json arguments = json::object()) {
    static int id = 0;
    json request = {{"jsonrpc", "2.0"},
                    {"id", ++id},
                    {"method", "tools/call"},
                    {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
    std::optional<test::ParsedResponse> response;
    try {
        response =
            test::parseResponse(test::exchangeBytes(7357, {{test::mcpPostRequest(7357, request.dump())}}));
    } catch (const std::exception& error) {
        return {{"isError", true}, {"why", error.what()}};
    }
    if (!response) return {{"isError", true}, {"why", "no answer"}};
    auto body = json::parse(response->body, nullptr, false);
    if (!body.is_object() || !body.contains("result")) return {{"isError", true}, {"why", response->body}};
    return body["result"];
}

std::string textOf(const json& result) {
    if (!result.contains("content") || result["content"].empty()) return {};
    return result["content"][0].value("text", "");
}

json answerOf(const json& result) {
    return json::parse(textOf(result), nullptr, false);
}

// An answer telling that what it is about lives only in this window.
bool saysNotDurable(const json& answer) {
    return answer.is_object() && answer.value("durable", true) == false;
}

// A board of `items` HTML frames, each showing `filler` after its number;
// answers each item's x by id.
std::map<std::string, double> writeBoard(const fs::path& file, std::size_t items,
                                         const std::string& filler = {}) {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Board";
    document.pages = {CanvasPage::initial()};
    for (std::size_t i = 0; i < items; ++i)
        document.items.push_back(
            CanvasNode::make("Frame " + std::to_string(i), double(i % 50) * 500, double(i / 50) * 400, 400,
                             300, HTMLArtboardContent{"<p>" + std::to_string(i) + filler + "</p>"}));
    EXPECT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));
    std::map<std::string, double> frames;
    for (const auto& item : document.items)
        frames[item.id.toString()] = item.x;
    return frames;
}

// Item id to its x, as the tab in front holds it; empty until the document is open.
std::map<std::string, double> framesShown() {
    auto state = json::parse(textOf(callTool("canvas_get_state")), nullptr, false);
    std::map<std::string, double> frames;
    if (!state.is_object()) return frames;
    for (const auto& item : state["items"])
        frames[item["id"].get<std::string>()] = item["x"].get<double>();
    return frames;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The application started on `file`, its endpoint answering and the document shown.
std::unique_ptr<test::RunningMorvex> started(const fs::path& home, const fs::path& file, std::size_t items) {
    for (int attempt = 0;; ++attempt) {
        auto app = std::make_unique<test::RunningMorvex>(home, file);
        EXPECT_FALSE(app->display().empty()) << "the application's X server did not start";
        bool shown = waitUntil([] { return test::loopbackPortAccepts(); }, std::chrono::seconds(90)) &&
                     waitUntil([&] { return framesShown().size() == items || !app->isRunning(); },
                               std::chrono::seconds(120));
        // The first previews' web processes start now.
        if (shown) std::this_thread::sleep_for(std::chrono::seconds(1));
        if (shown && app->isRunning()) return app;
        // WebKit ends the whole application when a web process cannot reach
        // a display just made: a fault of the display, not of the document.
        if (attempt < 2 && !app->isRunning()) {
            std::cout << "the application ended by itself while starting; started again" << std::endl;
            continue;
        }
        ADD_FAILURE() << "the document was never shown";
        return app;
    }
}

// A marquee drawn with the pointer over the canvas between the panels, then
// the right arrow: every item it took moves one point, once the canvas shows
// it. Answers how many moved.
int nudgeByPointerAndKeys(const test::RunningMorvex& app, std::map<std::string, double>& expected) {
    test::DisplayInput input(app.display());
    test::DisplayInput::Window window;
    if (!input.available() || !input.largestWindow(window) || !input.focusLargestWindow()) return 0;
    // All items in view, with a margin around them where the marquee starts.
    callTool("canvas_fit_all");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto before = framesShown();
    input.drag(window.x + kPanelWidth + 12, window.y + kStripHeight + 12,
               window.x + window.width - kPanelWidth - 12, window.y + window.height - kToolsHeight);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input.tap(kRightArrow);
    std::map<std::string, double> after;
    auto moved = [&] {
        int count = 0;
        for (const auto& [id, x] : after)
            if (x == before[id] + kNudge) ++count;
        return count;
    };
    bool shown = waitUntil(
        [&] {
            after = framesShown();
            return moved() > 0;
        },
        std::chrono::seconds(10));
    if (!shown) {
        // What the person would have seen.
        test::saveArtifact("acknowledged-edits-keys.png", app.captureScreen());
        return 0;
    }
    for (const auto& [id, x] : after)
        if (x == before[id] + kNudge) expected[id] = x;
    return moved();
}

TEST(AcknowledgedEditsCrashE2ETest, EveryAcknowledgedEditSurvivesAKillAtARandomMoment) {
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    const int trials = numberFromEnvironment("MORVEX_CRASH_TRIALS", 2);
    const auto items = static_cast<std::size_t>(numberFromEnvironment("MORVEX_CRASH_ITEMS", 24));
    const unsigned seed =
        static_cast<unsigned>(numberFromEnvironment("MORVEX_CRASH_SEED", std::random_device{}() % 100000));
    std::cout << "MORVEX_CRASH_SEED=" << seed << std::endl;
    SCOPED_TRACE("MORVEX_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    test::TempHome home;
    auto file = home.root() / "Board.morvex";
    auto expected = writeBoard(file, items);
    auto app = started(home.root(), file, items);
    ASSERT_EQ(framesShown(), expected);

    int lost = 0;
    int keyTrials = 0;
    // WebKit ends the whole application when a new web process cannot reach
    // the display; such an end is a crash like the kill, and is checked alike.
    int endedByItself = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        bool ended = false;
        // An agent's edits, each acknowledged by its answer.
        const int agentEdits = std::uniform_int_distribution<int>(1, 6)(random);
        for (int edit = 0; edit < agentEdits && !ended; ++edit) {
            auto id =
                std::next(expected.begin(), std::uniform_int_distribution<long>(0, long(items) - 1)(random))
                    ->first;
            // Unique, and within the rows the document already spans, so all of it stays in view.
            double x =
                std::uniform_int_distribution<int>(0, 20'000)(random) + 0.25 * (edit + 1) + trial * 0.001;
            auto answer = callTool("canvas_update_frame", {{"itemId", id}, {"x", x}});
            if (answer.value("isError", false) && !app->isRunning()) {
                ended = true;
                break;
            }
            ASSERT_FALSE(answer.value("isError", false)) << answer.dump();
            expected[id] = x;
        }
        // The person's pointer and keys on every other trial, acknowledged once the canvas shows them.
        if (trial % 2 == 1 && !ended) {
            int moved = nudgeByPointerAndKeys(*app, expected);
            ended = moved == 0 && !app->isRunning();
            if (!ended) {
                ASSERT_GT(moved, 0) << "the pointer and keys never moved an item";
                ++keyTrials;
            }
        }
        if (ended) {
            ++endedByItself;
        } else {
            // Before, during and after the autosave and the tab session's checkpoint.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1500)(random)));
            app->killApplication();
        }
        app.reset();
        // What the ended run left, kept for a look should this trial lose an edit.
        auto left = home.root() / "left";
        fs::remove_all(left);
        fs::create_directories(left);
        fs::copy(home.root() / ".local/share/Morvex", left / "Morvex", fs::copy_options::recursive);
        fs::copy_file(file, left / file.filename());

        app = started(home.root(), file, items);
        auto found = framesShown();
        std::ostringstream differing;
        for (const auto& [id, x] : expected) {
            auto shown = found.find(id);
            if (shown != found.end() && shown->second == x) continue;
            ++lost;
            differing << "\n  " << id << ": found "
                      << (shown == found.end() ? std::string("nothing") : std::to_string(shown->second))
                      << ", expected " << x;
        }
        for (const auto& [id, x] : found)
            if (!expected.contains(id)) differing << "\n  " << id << ": found " << x << ", expected nothing";
        EXPECT_TRUE(differing.str().empty())
            << "acknowledged edits went missing (" << found.size() << " items shown):" << differing.str();
        if (!differing.str().empty()) {
            auto kept = test::artifactPath("acknowledged-edits-" + std::to_string(items) + "-trial-" +
                                           std::to_string(trial));
            fs::remove_all(kept);
            fs::copy(left, kept, fs::copy_options::recursive);
            std::cout << "what the ended run left is in " << kept << std::endl;
        }

        // Editable and savable: nothing holds the canvas.
        auto edit = callTool("canvas_update_frame", {{"itemId", expected.begin()->first}, {"x", 7}});
        EXPECT_FALSE(edit.value("isError", false)) << edit.dump();
        if (!edit.value("isError", false)) expected.begin()->second = 7;
        auto saved = callTool("canvas_save");
        EXPECT_FALSE(saved.value("isError", false)) << saved.dump();
    }
    std::cout << trials << " crashes at " << items << " items (" << keyTrials << " after pointer and keys, "
              << endedByItself << " the application's own): " << lost << " acknowledged edits lost"
              << std::endl;
}

// What a relaunch shows when the file was opened, edited and the application
// killed within the second: the file's tab, alone, with every edit. Every
// round is a first launch, so only what the session and the journal kept
// can bring the tab back: the relaunch is handed no file.
TEST(AcknowledgedEditsCrashE2ETest, AFileKilledJustAfterItOpenedComesBackInItsTabAlone) {
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    const int rounds = numberFromEnvironment("MORVEX_EARLY_KILLS", 3);
    const std::size_t items = 3000;
    const unsigned seed =
        static_cast<unsigned>(numberFromEnvironment("MORVEX_CRASH_SEED", std::random_device{}() % 100000));
    std::cout << "MORVEX_CRASH_SEED=" << seed << std::endl;
    SCOPED_TRACE("MORVEX_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::TempHome home;
        auto file = home.root() / "Board.morvex";
        auto expected = writeBoard(file, items);
        auto app = std::make_unique<test::RunningMorvex>(home.root(), file);
        ASSERT_TRUE(waitUntil([] { return test::loopbackPortAccepts(); }, std::chrono::seconds(90)));

        // The burst starts the moment the file is in: the first edit the tab takes.
        auto first = expected.begin()->first;
        bool opened = waitUntil(
            [&] {
                return !callTool("canvas_update_frame", {{"itemId", first}, {"x", 0.5}})
                            .value("isError", false);
            },
            std::chrono::seconds(120));
        ASSERT_TRUE(opened) << "the file never took an edit";
        expected[first] = 0.5;
        for (int edit = 1; edit < 8; ++edit) {
            auto id = std::next(expected.begin(), edit * 300)->first;
            double x = 20'000 + edit + round * 0.25;
            auto answer = callTool("canvas_update_frame", {{"itemId", id}, {"x", x}});
            ASSERT_FALSE(answer.value("isError", false)) << answer.dump();
            expected[id] = x;
        }
        // Before, during and after the autosave and the session's checkpoint.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 1000)(random)));
        app->killApplication();
        app.reset();

        app = started(home.root(), {}, items);
        EXPECT_EQ(framesShown(), expected);
        auto listed = answerOf(callTool("documents_list"));
        ASSERT_TRUE(listed.is_array()) << listed.dump();
        EXPECT_EQ(listed.size(), 1u) << "an extra tab came back: " << listed.dump();
        if (!listed.empty()) {
            EXPECT_EQ(listed[0]["path"], file.string()) << listed.dump();
        }
    }
}

// Edits answered while the disk the journal is kept on is full, then the
// document's own as well: each answer tells that the edit lives only in this
// window, and once space is back without another edit, the journal and the
// file are written again by themselves, so a kill then loses nothing.
TEST(AcknowledgedEditsCrashE2ETest, EditsAnsweredOnFullDisksAreToldSoAndSurviveAKillOnceSpaceIsBack) {
    if (!test::SmallDisk::available()) GTEST_SKIP() << "disks of its own need mounts of its own (root)";
    ASSERT_FALSE(test::loopbackPortAccepts()) << "something else already listens on 127.0.0.1:7357";
    const std::size_t items = 24;
    test::TempHome home;
    test::SmallDisk documents(home.root() / "Documents");
    test::SmallDisk data(home.root() / ".local/share");
    ASSERT_TRUE(documents.mounted() && data.mounted());
    auto file = home.root() / "Documents" / "Board.morvex";
    // Records of a kilobyte: a few edits' lines outgrow whatever room the journal's last block had.
    auto expected = writeBoard(file, items, std::string(1000, '.'));
    auto app = started(home.root(), file, items);
    ASSERT_EQ(framesShown(), expected);

    int edits = 0;
    auto editAll = [&](int count) {
        json answer;
        for (int i = 0; i < count; ++i, ++edits) {
            auto id = std::next(expected.begin(), edits % long(items))->first;
            double x = 30'000 + edits * 0.5;
            answer = answerOf(callTool("canvas_update_frame", {{"itemId", id}, {"x", x}}));
            EXPECT_TRUE(answer.is_object()) << answer.dump();
            expected[id] = x;
        }
        return answer;
    };
    auto state = [] { return answerOf(callTool("canvas_get_state")); };

    struct Phase {
        const char* full;
        test::SmallDisk* filled;
        bool saveFails;
    };
    for (const auto& phase :
         {Phase{"the data folder", &data, false}, Phase{"both folders", &documents, true}}) {
        SCOPED_TRACE(phase.full);
        phase.filled->fill();
        auto answer = editAll(11);
        EXPECT_TRUE(saysNotDurable(answer)) << answer.dump();
        EXPECT_NE(answer.is_object()
                      ? answer.value(json::json_pointer("/durability/reason"), "").find("edit journal")
                      : std::string::npos,
                  std::string::npos)
            << answer.dump();
        json shown;
        // The autosave 350 ms after the last edit lands, or fails.
        EXPECT_TRUE(waitUntil(
            [&] {
                shown = state();
                return shown.contains("saveError") == phase.saveFails && shown.contains("durable");
            },
            std::chrono::seconds(20)))
            << shown.dump();
        EXPECT_TRUE(saysNotDurable(shown)) << shown.dump();
        auto listed = answerOf(callTool("documents_list"));
        ASSERT_TRUE(listed.is_array() && listed.size() == 1) << listed.dump();
        EXPECT_TRUE(saysNotDurable(listed[0])) << listed.dump();
    }

    documents.free();
    data.free();
    json shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = state();
            return shown.is_object() && !shown.contains("durable") && !shown.contains("saveError");
        },
        std::chrono::seconds(60)))
        << "nothing was written again once space was back: " << shown.dump();

    app->killApplication();
    app.reset();
    app = started(home.root(), file, items);
    EXPECT_EQ(framesShown(), expected) << "answered edits went missing";
}

} // namespace
} // namespace morvex
