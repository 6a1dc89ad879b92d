#include "platform/Defaults.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(DefaultsTest, KeysAndValuesSurviveExactlyAcrossInstances) {
    test::TempHome home;
    const fs::path file = home.root() / "settings" / "defaults.json";
    struct Case {
        std::string key;
        json value;
    };
    const Case cases[] = {
        {"Morvex.geometry.L2hvbWUvdXNlci9hL2IubW9ydmV4+/=", json{{"x", 1.5}, {"width", 800}}},
        {"morvex.recentDocuments", json::array({"/home/u/One.morvex", "/home/u/Zwei \u00FC.morvex"})},
        {"Morvex.agentProvider", "Codex"},
        {"quote\"back\\slash\ttab", true},
        {"", nullptr},
    };
    {
        Defaults defaults(file);
        for (const auto& c : cases)
            ASSERT_TRUE(defaults.set(c.key, c.value));
    }
    Defaults reopened(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(reopened.value(c.key), c.value);
    }
    EXPECT_EQ(reopened.string("Morvex.agentProvider"), "Codex");
    EXPECT_EQ(reopened.string("morvex.recentDocuments"), std::nullopt);
    EXPECT_EQ(reopened.value("absent"), std::nullopt);
    // Slashes in base64 keys are written as they are, not escaped.
    EXPECT_NE(readFile(file).value().find("\"Morvex.geometry.L2hvbWUvdXNlci9hL2IubW9ydmV4+/=\""),
              std::string::npos);
}

TEST(DefaultsTest, RemovalPersistsAndRemovingNothingWritesNothing) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    Defaults defaults(file);
    ASSERT_TRUE(defaults.remove("never.set"));
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(defaults.set("a", 1));
    ASSERT_TRUE(defaults.set("b", 2));
    ASSERT_TRUE(defaults.remove("a"));
    Defaults reopened(file);
    EXPECT_EQ(reopened.value("a"), std::nullopt);
    EXPECT_EQ(reopened.value("b"), json(2));
}

TEST(DefaultsTest, SettingAValueAlreadyStoredWritesNothingUnlessTheFileWentAway) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    Defaults defaults(file);
    // Every write replaces the file, and the new one is made while the old
    // one still holds its number.
    auto inode = [&] {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    ASSERT_TRUE(defaults.set("a", json{{"root", "/r"}}));
    const auto written = inode();

    ASSERT_TRUE(defaults.set("a", json{{"root", "/r"}}));
    EXPECT_EQ(inode(), written) << "the same value again";

    ASSERT_TRUE(defaults.set("a", json{{"root", "/s"}}));
    EXPECT_NE(inode(), written) << "a changed value";

    fs::remove(file);
    ASSERT_TRUE(defaults.set("a", json{{"root", "/s"}}));
    EXPECT_EQ(Defaults(file).value("a"), (json{{"root", "/s"}})) << "stored again once the file is gone";
}

TEST(DefaultsTest, SeesAndKeepsChangesMadeByAnotherWriter) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    Defaults first(file);
    Defaults second(file);
    ASSERT_TRUE(first.set("first", "one"));
    EXPECT_EQ(second.string("first"), "one");

    ASSERT_TRUE(second.set("second", "two"));
    ASSERT_TRUE(first.set("first", "uno"));
    Defaults reopened(file);
    EXPECT_EQ(reopened.string("first"), "uno");
    EXPECT_EQ(reopened.string("second"), "two");
}

TEST(DefaultsTest, DamagedFileIsLeftAloneUntilTheFirstChangeThenKeptAside) {
    test::TempHome home;
    const fs::path file = home.root() / "defaults.json";
    const fs::path aside = home.root() / "defaults.json.corrupt";
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {{"not JSON", "{\"theme\": \"dark\","}, {"not an object", "[1, 2, 3]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(file, c.contents));
        Defaults defaults(file);
        EXPECT_EQ(defaults.value("theme"), std::nullopt);
        EXPECT_TRUE(defaults.remove("theme"));
        EXPECT_EQ(readFile(file).value(), c.contents);

        ASSERT_TRUE(defaults.set("theme", "light"));
        EXPECT_EQ(readFile(aside).value(), c.contents);
        EXPECT_EQ(Defaults(file).string("theme"), "light");
    }
}

TEST(DefaultsTest, FailedWriteChangesNothing) {
    test::TempHome home;
    ASSERT_TRUE(writeFileAtomically(home.root() / "blocker", ""));
    Defaults defaults(home.root() / "blocker" / "defaults.json");
    EXPECT_FALSE(defaults.set("key", 1));
    EXPECT_EQ(defaults.value("key"), std::nullopt);
}

TEST(DefaultsTest, SharedInstanceFollowsTheConfigurationFolder) {
    {
        test::TempHome home;
        ASSERT_TRUE(Defaults::shared().set("Morvex.settingsTab", "general"));
        EXPECT_EQ(Defaults::shared().file(), AppPaths::configuration() / "defaults.json");
        EXPECT_TRUE(fs::exists(home.root() / ".config" / "Morvex" / "defaults.json"));
    }
    test::TempHome other;
    EXPECT_EQ(Defaults::shared().value("Morvex.settingsTab"), std::nullopt);
}

} // namespace
} // namespace morvex
