/*
 * Tests how a styles command that names a catalog font gets its font CSS. Every test builds a
 * fresh font folder in a temporary home, a queue that runs when the test pumps it, a catalog over
 * that folder and the completer on top. A true result from complete means the command can go at
 * once; false means the callback brings the result later through the queue. Tests that wait for an
 * answer therefore pump with runUntil before they look at it.
 */
#include "design/DesignEditorFontStyles.h"

#include "platform/Base64.h"
#include "platform/ManualMainQueue.h"
#include "tests/design/FontFixture.h"
#include "tests/support/TempHome.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace morvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kFaceBytes[] = "\x00\x01\x00\x00 fixture face";
// The length is passed because the text holds zero bytes, where building from a plain pointer
// would stop; the minus one drops the literal's terminator.
const std::string kFace(kFaceBytes, sizeof kFaceBytes - 1);

class DesignEditorFontStylesTest : public ::testing::Test {
  protected:
    // Runs the queue until `done` holds: the worker posts from its own thread.
    bool runUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        // The queue runs on the test's own thread, so callbacks can change the test's locals
        // without a lock.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            queue.runPending();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Members are built in this order and destroyed in reverse. The fixture needs the home, the
    // catalog needs the fixture's folder, and styles needs the queue and the catalog, so keep each
    // one after what it uses.
    test::TempHome home;
    test::FontFixture fixture{home.root() / "BundledFonts", kFace};
    ManualMainQueue queue;
    fonts::BundledFontCatalog catalog{fixture.folder};
    DesignEditorFontStyles styles{queue, catalog};
};

TEST_F(DesignEditorFontStylesTest, CommandsWithoutACatalogFontAreReadyUnchanged) {
    struct Case {
        const char* action;
        StringMap values;
    };
    // No family, a catalog font that is only second in the list, a system family, and an action
    // other than styles.
    const Case cases[] = {
        {"styles", {{"color", "red"}}},
        {"styles", {{"font-family", "Georgia, 'Fixture Sans'"}}},
        {"styles", {{"font-family", "system-ui"}}},
        {"duplicate", {{"font-family", "Fixture Sans"}}},
    };
    for (const Case& c : cases) {
        StringMap values = c.values;
        bool called = false;
        EXPECT_TRUE(
            styles.complete(c.action, values, [&](const StringMap&, Result<StringMap>) { called = true; }));
        EXPECT_EQ(values, c.values);
        // Pumping once shows that no callback was left waiting for a command already reported
        // ready.
        queue.runPending();
        EXPECT_FALSE(called);
    }
}

// The first use reads the files on a worker; every later one takes the cache
// at once, even with the face gone from the disk.
TEST_F(DesignEditorFontStylesTest, ACatalogFontIsReadOnceOffTheCallersThreadAndThenTravelsAtOnce) {
    // Lower case, quotes and a fallback must not hide the match with Fixture Sans.
    StringMap values{{"font-family", "'fixture sans', sans-serif"}, {"targetID", "n-1"}};
    std::optional<Result<StringMap>> completed;
    StringMap asked;
    ASSERT_FALSE(styles.complete("styles", values, [&](const StringMap& original, Result<StringMap> result) {
        asked = original;
        completed = std::move(result);
    }));
    EXPECT_FALSE(completed) << "never during the call";
    ASSERT_TRUE(runUntil([&] { return completed.has_value(); }));
    ASSERT_TRUE(*completed);
    EXPECT_EQ(asked, values);
    const StringMap& sent = **completed;
    EXPECT_EQ(sent.at("fontID"), "fixture-sans");
    EXPECT_EQ(sent.at("targetID"), "n-1");
    EXPECT_EQ(sent.at("fontCSS"), "@font-face{font-family:\"Fixture Sans\";src:url(data:font/ttf;base64," +
                                      base64Encode(kFace) + ") format(\"truetype\")}");

    fs::remove(fixture.facePath());
    // The name is spelled differently from the first ask, so the cache must answer by font and not
    // by the request's text.
    StringMap again{{"font-family", "Fixture Sans"}};
    EXPECT_TRUE(styles.complete("styles", again, [](const StringMap&, Result<StringMap>) {}));
    EXPECT_EQ(again.at("fontCSS"), sent.at("fontCSS"));
}

TEST_F(DesignEditorFontStylesTest, AFontThatCannotBeLoadedIsRefusedAndTriedAgainNextTime) {
    fs::remove(fixture.facePath());
    StringMap values{{"font-family", "Fixture Sans"}};
    std::optional<Result<StringMap>> completed;
    ASSERT_FALSE(styles.complete("styles", values, [&](const StringMap&, Result<StringMap> result) {
        completed = std::move(result);
    }));
    ASSERT_TRUE(runUntil([&] { return completed.has_value(); }));
    ASSERT_FALSE(*completed);
    EXPECT_EQ(completed->error().message, DesignEditorFontStyles::kUnloadableMessage);

    test::FontFixture::write(fixture.facePath(), "repaired");
    completed.reset();
    ASSERT_FALSE(styles.complete("styles", values, [&](const StringMap&, Result<StringMap> result) {
        completed = std::move(result);
    })) << "a failure is not cached";
    ASSERT_TRUE(runUntil([&] { return completed.has_value(); }));
    EXPECT_TRUE(*completed);
}

// Two asks while one reading is under way share it; a catalog that goes
// away meanwhile answers nobody and leaves nothing running.
TEST_F(DesignEditorFontStylesTest, AsksDuringOneReadingShareItAndAGoneCatalogAnswersNobody) {
    fonts::BundledFont font = *catalog.font("Fixture Sans");
    std::vector<std::optional<std::string>> answers;
    catalog.loadEmbeddedCSS(font, queue, [&](std::optional<std::string> css) { answers.push_back(css); });
    catalog.loadEmbeddedCSS(font, queue, [&](std::optional<std::string> css) { answers.push_back(css); });
    ASSERT_TRUE(runUntil([&] { return answers.size() == 2; }));
    // Two failures would also be equal, so the first answer must hold a value.
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(catalog.cachedEmbeddedCSS(font), answers[0]);

    bool answered = false;
    {
        fonts::BundledFontCatalog shortLived(fixture.folder);
        shortLived.loadEmbeddedCSS(font, queue, [&](std::optional<std::string>) { answered = true; });
    }
    // The catalog is destroyed by now; pumping gives a callback that was already posted its chance
    // to run.
    queue.runPending();
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace morvex
