/*
 * Checks how the desktop portal's colour preference becomes a light or dark scheme, first on bare
 * GVariant values and then over a private session bus. On the bus, one connection plays the portal
 * and the other belongs to the code under test. Answers and change signals arrive only while the
 * main context runs, so each bus test turns it until the expected state shows.
 */
#include "platform/DesktopColorScheme.h"

#include "tests/support/ColorSchemePortal.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace morvex::test {
namespace {

TEST(DesktopColorSchemeTest, OnlyAnUnsignedOneAsksForDark) {
    struct Case {
        const char* name;
        GVariant* value;
        ColorScheme scheme;
    };
    const std::vector<Case> cases{
        {"prefers dark", g_variant_new_uint32(1), ColorScheme::dark},
        {"no preference", g_variant_new_uint32(0), ColorScheme::light},
        {"prefers light", g_variant_new_uint32(2), ColorScheme::light},
        {"an older portal's twice wrapped answer",
         g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(1))), ColorScheme::dark},
        {"a signed one", g_variant_new_int32(1), ColorScheme::light},
        {"a text", g_variant_new_string("1"), ColorScheme::light},
    };
    for (const auto& [name, value, scheme] : cases) {
        SCOPED_TRACE(name);
        // New variants carry a floating reference. Sinking it makes the test the owner, so the
        // unref below frees the value.
        g_variant_ref_sink(value);
        EXPECT_EQ(DesktopColorScheme::fromPortalValue(value), scheme);
        g_variant_unref(value);
    }
    // No value at all counts as no wish for dark.
    EXPECT_EQ(DesktopColorScheme::fromPortalValue(nullptr), ColorScheme::light);
}

class DesktopColorSchemeBusTest : public testing::Test {
  protected:
    // Runs the main context until `done` holds; false after ten seconds.
    static bool runUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Iterates without blocking, since waiting for an event that never comes would overrun the
        // deadline.
        while (!done() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
        return done();
    }

    void TearDown() override {
        g_object_unref(portalSide);
        g_object_unref(appSide);
    }

    // Declared first, because both connections are made from it.
    PrivateSessionBus bus;
    GDBusConnection* portalSide = bus.connect();
    GDBusConnection* appSide = bus.connect();
};

TEST_F(DesktopColorSchemeBusTest, ReadsThePortalAndFollowsItsChanges) {
    ColorSchemePortal portal(portalSide, 1);
    ASSERT_TRUE(portal.owned());
    DesktopColorScheme scheme(appSide);
    std::vector<ColorScheme> heard;
    auto subscription = scheme.observe([&](ColorScheme now) { heard.push_back(now); });
    EXPECT_EQ(scheme.current(), ColorScheme::light) << "light until the portal answers";
    ASSERT_TRUE(runUntil([&] { return scheme.current() == ColorScheme::dark; }));

    // Sent only after the first answer has arrived, so dark is heard before this change to light.
    portal.setColorScheme(0);
    ASSERT_TRUE(runUntil([&] { return scheme.current() == ColorScheme::light; }));
    // The values 0 and 2 both mean light, so three changes sent after the first dark add only two
    // entries to the list.
    portal.setColorScheme(2);
    portal.setColorScheme(1);
    ASSERT_TRUE(runUntil([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard, (std::vector{ColorScheme::dark, ColorScheme::light, ColorScheme::dark}))
        << "a change between two light values is no change";
    // Only the starting value is read; the later ones come with the change signals.
    EXPECT_EQ(portal.reads(), 1);
}

TEST_F(DesktopColorSchemeBusTest, APortalThatTurnsUpLaterIsHeardFromItsFirstChange) {
    DesktopColorScheme scheme(appSide);
    // Starts with 0, which is light like the scheme's own starting value, so only the change to 1
    // can turn it dark.
    ColorSchemePortal late(portalSide, 0);
    ASSERT_TRUE(late.owned());
    late.setColorScheme(1);
    ASSERT_TRUE(runUntil([&] { return scheme.current() == ColorScheme::dark; }));
}

} // namespace
} // namespace morvex::test
