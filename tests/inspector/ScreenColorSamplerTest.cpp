#include "inspector/ScreenColorSampler.h"

#include "inspector/InspectorColorRow.h"
#include "tests/inspector/KitWindow.h"
#include "tests/support/ui/MainLoopWait.h"

#include <gio/gio.h>
#include <optional>
#include <string>
#include <vector>

namespace morvex {
namespace {

using namespace std::chrono_literals;

// A session bus of the test process's own, up before GTK or the sampler
// reach for one: no desktop portal of this computer is ever asked, and
// none is started, since the bus knows no services to activate.
class PrivateSessionBus : public testing::Environment {
  public:
    void SetUp() override {
        // Bringing the bus up clears the display's name, which GTK still needs.
        std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
        m_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(m_bus);
        if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
        // This bus has no accessibility bus to offer.
        g_setenv("GTK_A11Y", "none", FALSE);
    }
    // The bus stays up until the process ends (GLib's watcher stops it then):
    // closing it earlier would end the process, whose bus connection exits on close.
    static std::string address() { return g_getenv("DBUS_SESSION_BUS_ADDRESS"); }

  private:
    GTestDBus* m_bus = nullptr;
};

[[maybe_unused]] testing::Environment* const kSessionBus =
    testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// How the stand-in portal answers a colour pick.
struct PortalAnswer {
    guint32 response = 0;
    double red = 0, green = 0, blue = 0;
};

constexpr const char* kScreenshotXml = R"(<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="PickColor">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// A desktop portal on the test's bus offering the screenshot interface at
// `version`: it answers each pick at once with `answer`, on the request
// object the caller's handle token names, as the real portal does.
class StandInPortal {
  public:
    StandInPortal(guint32 version, PortalAnswer answer) : m_version(version), m_answer(answer) {
        m_connection = g_dbus_connection_new_for_address_sync(
            PrivateSessionBus::address().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kScreenshotXml, nullptr);
        static const GDBusInterfaceVTable vtable{
            &StandInPortal::methodCalled, &StandInPortal::propertyRead, nullptr, {}};
        m_object = g_dbus_connection_register_object(m_connection, "/org/freedesktop/portal/desktop",
                                                     node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        m_name =
            g_bus_own_name_on_connection(m_connection, "org.freedesktop.portal.Desktop",
                                         G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
    }
    ~StandInPortal() {
        g_bus_unown_name(m_name);
        g_dbus_connection_unregister_object(m_connection, m_object);
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }

    int picks = 0;

  private:
    static void methodCalled(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer data) {
        auto* self = static_cast<StandInPortal*>(data);
        ++self->picks;
        GVariant* options = g_variant_get_child_value(parameters, 1);
        const gchar* token = "none";
        g_variant_lookup(options, "handle_token", "&s", &token);
        std::string caller = sender + 1;
        for (char& character : caller)
            if (character == '.') character = '_';
        std::string handle = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
        g_variant_unref(options);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));

        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        const PortalAnswer& answer = self->m_answer;
        if (answer.response == 0)
            g_variant_builder_add(&results, "{sv}", "color",
                                  g_variant_new("(ddd)", answer.red, answer.green, answer.blue));
        g_dbus_connection_emit_signal(connection, sender, handle.c_str(), "org.freedesktop.portal.Request",
                                      "Response", g_variant_new("(ua{sv})", answer.response, &results),
                                      nullptr);
    }

    static GVariant* propertyRead(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GError**, gpointer data) {
        return g_variant_new_uint32(static_cast<StandInPortal*>(data)->m_version);
    }

    guint32 m_version;
    PortalAnswer m_answer;
    GDBusConnection* m_connection = nullptr;
    guint m_object = 0;
    guint m_name = 0;
};

class ScreenColorSamplerTest : public test::KitWindowTest {
  protected:
    // Waits until the sampler has learnt what the bus now offers.
    static bool availabilityIs(ScreenColorSampler::Availability expected) {
        return test::runMainLoopUntil([&] { return ScreenColorSampler::shared().availability() == expected; },
                                      10s);
    }
};

TEST_F(ScreenColorSamplerTest, TheSamplerIsShownOnlyWhenThePortalCanPickColors) {
    using Availability = ScreenColorSampler::Availability;
    InspectorColorRow row("Fill", "#ff0000", [](const std::string&) {});
    show(row);
    ASSERT_TRUE(availabilityIs(Availability::unavailable)) << "no portal on the bus";
    EXPECT_FALSE(row.sampler().get_visible());
    {
        // The first screenshot interface could not pick colours.
        std::vector<Availability> seen;
        auto watch = ScreenColorSampler::shared().signalAvailabilityChanged().connect(
            [&] { seen.push_back(ScreenColorSampler::shared().availability()); });
        StandInPortal older(1, {});
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                return seen == std::vector{Availability::unknown, Availability::unavailable};
            },
            10s));
        watch.disconnect();
        EXPECT_FALSE(row.sampler().get_visible());
    }
    {
        StandInPortal portal(2, {});
        ASSERT_TRUE(availabilityIs(Availability::available));
        EXPECT_TRUE(row.sampler().get_visible());
        EXPECT_EQ(row.sampler().get_tooltip_text(), "Pick color from screen");
    }
    ASSERT_TRUE(availabilityIs(Availability::unavailable)) << "the portal left the bus";
    EXPECT_FALSE(row.sampler().get_visible());
}

TEST_F(ScreenColorSamplerTest, APickedColorTakesTheRowsOpacityAndACancelChangesNothing) {
    struct Case {
        const char* css;
        PortalAnswer answer;
        std::optional<std::string> applied;
    } cases[] = {
        {"rgba(255, 0, 0, 0.5)", {0, 0, 0.5, 1}, "rgba(0, 128, 255, 0.5)"},
        // A mixed row has no opacity of its own to keep.
        {"#fff #000", {0, 1, 1, 1}, "rgba(255, 255, 255, 1)"},
        {"rgba(255, 0, 0, 0.5)", {1, 0, 1, 0}, std::nullopt},
        {"rgba(255, 0, 0, 0.5)", {2, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.css) + " response " + std::to_string(c.answer.response));
        // The last case's portal has left the bus; until the sampler has seen
        // it go, its "available" is stale and would hide the row on arrival.
        ASSERT_TRUE(availabilityIs(ScreenColorSampler::Availability::unavailable));
        StandInPortal portal(2, c.answer);
        ASSERT_TRUE(availabilityIs(ScreenColorSampler::Availability::available));
        std::vector<std::string> applied;
        InspectorColorRow row("Fill", c.css, [&](const std::string& css) { applied.push_back(css); });
        show(row);
        ASSERT_TRUE(row.sampler().get_visible());
        ASSERT_TRUE(press(row.sampler()));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return portal.picks == 1; }, 10s));
        if (c.applied) {
            ASSERT_TRUE(test::runMainLoopUntil([&] { return !applied.empty(); }, 10s));
            EXPECT_EQ(applied, std::vector<std::string>{*c.applied});
        } else {
            // The answer went out with the call's reply; two paints later it has long been handled.
            settle();
            settle();
            EXPECT_TRUE(applied.empty());
        }
        m_window->unset_child();
    }
}

} // namespace
} // namespace morvex
