/*
 * Sets HOME and the XDG variables for one case at a time and checks the folders AppPaths derives
 * from them. The environment belongs to the whole process, so ScopedVariable restores each
 * variable at the end of its scope, before the next case begins.
 */
#include "platform/AppPaths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace morvex {
namespace {

// Sets or unsets one variable for the life of the object, then puts it back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name) {
        // The old value is copied before the change, since setenv may invalidate the pointer
        // getenv returned. The name is kept only as a pointer and must outlive the object, as a
        // literal does.
        if (const char* old = std::getenv(name)) m_old = old;
        // No value removes the variable, while an empty string sets it to empty; the cases below
        // need both.
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A copy would restore the variable a second time, perhaps over a newer value.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(AppPathsTest, FoldersFollowTheEnvironment) {
    struct Case {
        const char* name;
        std::optional<std::string> home, data, cache, config;
        std::string applicationSupport, caches, configuration;
    };
    const std::optional<std::string> unset;
    // Data and configuration get a Morvex folder, the cache does not. Empty and relative values
    // count as unset, so "data" still gives /home/u/.local/share/Morvex.
    const Case cases[] = {
        {"XDG folders set", "/home/u", "/d", "/c", "/k", "/d/Morvex", "/c", "/k/Morvex"},
        {"XDG folders unset", "/home/u", unset, unset, unset, "/home/u/.local/share/Morvex", "/home/u/.cache",
         "/home/u/.config/Morvex"},
        {"XDG folders empty", "/home/u", "", "", "", "/home/u/.local/share/Morvex", "/home/u/.cache",
         "/home/u/.config/Morvex"},
        {"relative XDG folders ignored", "/home/u", "data", "./cache", "config/",
         "/home/u/.local/share/Morvex", "/home/u/.cache", "/home/u/.config/Morvex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable home("HOME", c.home);
        ScopedVariable data("XDG_DATA_HOME", c.data);
        ScopedVariable cache("XDG_CACHE_HOME", c.cache);
        ScopedVariable config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(AppPaths::home(), *c.home);
        EXPECT_EQ(AppPaths::applicationSupport(), c.applicationSupport);
        EXPECT_EQ(AppPaths::caches(), c.caches);
        EXPECT_EQ(AppPaths::configuration(), c.configuration);
    }
}

TEST(AppPathsTest, HomeFallsBackToTheAccountWhenUnsetOrRelative) {
    const std::optional<std::string> values[] = {std::nullopt, "", "relative/home"};
    for (const auto& value : values) {
        SCOPED_TRACE(value.value_or("(unset)"));
        ScopedVariable home("HOME", value);
        ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
        // The account's folder differs between machines, so only its form is checked.
        EXPECT_TRUE(AppPaths::home().is_absolute());
        EXPECT_EQ(AppPaths::configuration(), AppPaths::home() / ".config" / "Morvex");
    }
}

} // namespace
} // namespace morvex
