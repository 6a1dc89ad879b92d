#include "inspector/ScreenColorSampler.h"

#include <algorithm>
#include <cmath>
#include <gio/gio.h>
#include <string>

namespace morvex {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// Colour picking came with the second version of the screenshot interface.
constexpr guint32 kPickColorVersion = 2;
constexpr int kCallTimeoutMs = 5000;

// Where the portal puts the request object of a call made with `token`.
std::string portalRequestPath(GDBusConnection* connection, const std::string& token) {
    const gchar* unique = g_dbus_connection_get_unique_name(connection);
    std::string sender = unique ? unique : "";
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// A component as the portal sent it, or nothing when it is not a number.
std::optional<double> portalComponent(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return std::clamp(value, 0.0, 1.0);
}

// The picked colour of a Response's results, which carry "color" as (ddd).
std::optional<ScreenColorSampler::Color> pickedColor(GVariant* results) {
    GVariant* color = g_variant_lookup_value(results, "color", G_VARIANT_TYPE("(ddd)"));
    if (!color) return std::nullopt;
    double red = 0, green = 0, blue = 0;
    g_variant_get(color, "(ddd)", &red, &green, &blue);
    g_variant_unref(color);
    auto r = portalComponent(red), g = portalComponent(green), b = portalComponent(blue);
    if (!r || !g || !b) return std::nullopt;
    return ScreenColorSampler::Color{*r, *g, *b};
}

template <typename T> void deleteWeakHolder(gpointer data) {
    delete static_cast<std::weak_ptr<T>*>(data);
}

} // namespace

// What one pick needs until its answer: the bus, the request object it
// listens on and the caller's function. Bus callbacks hold it weakly.
struct ScreenColorSampler::Pick::State : std::enable_shared_from_this<State> {
    GDBusConnection* connection = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    guint subscription = 0;
    std::string listenedPath;
    std::function<void(std::optional<Color>)> done;

    ~State() {
        unsubscribe();
        g_object_unref(cancellable);
        if (connection) g_object_unref(connection);
    }

    void listen(const std::string& path) {
        if (path == listenedPath) return;
        unsubscribe();
        listenedPath = path;
        subscription = g_dbus_connection_signal_subscribe(
            connection, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
                if (auto self = static_cast<std::weak_ptr<State>*>(data)->lock()) self->answered(parameters);
            },
            new std::weak_ptr<State>(weak_from_this()), deleteWeakHolder<State>);
    }

    void unsubscribe() {
        if (subscription) g_dbus_connection_signal_unsubscribe(connection, subscription);
        subscription = 0;
    }

    void answered(GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        guint32 response = 1;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        // 0 is a pick; 1 a cancel and 2 a failure leave the colour alone.
        std::optional<Color> color = response == 0 ? pickedColor(results) : std::nullopt;
        g_variant_unref(results);
        finish(color);
    }

    void finish(std::optional<Color> color) {
        unsubscribe();
        auto callback = std::move(done);
        done = nullptr;
        if (callback) callback(color);
    }

    void stop() {
        g_cancellable_cancel(cancellable);
        unsubscribe();
        done = nullptr;
    }
};

ScreenColorSampler::Pick::~Pick() {
    if (m_state) m_state->stop();
}

ScreenColorSampler& ScreenColorSampler::shared() {
    // Lives as long as the process: the bus watch never ends.
    static ScreenColorSampler* sampler = new ScreenColorSampler();
    return *sampler;
}

ScreenColorSampler::ScreenColorSampler() {
    // Watching the name learns of the portal without waiting: the bus is
    // reached and asked asynchronously, and an activatable portal is started.
    g_bus_watch_name(
        G_BUS_TYPE_SESSION, kPortalName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
        +[](GDBusConnection* connection, const gchar*, const gchar*, gpointer data) {
            static_cast<ScreenColorSampler*>(data)->portalAppeared(connection);
        },
        +[](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<ScreenColorSampler*>(data)->portalVanished();
        },
        this, nullptr);
}

void ScreenColorSampler::portalAppeared(GDBusConnection* connection) {
    unsigned generation = ++m_generation;
    if (m_connection) g_object_unref(m_connection);
    m_connection = G_DBUS_CONNECTION(g_object_ref(connection));
    // A portal that just came is unknown until it says what it offers.
    setAvailability(Availability::unknown);
    struct Check {
        ScreenColorSampler* sampler;
        unsigned generation;
    };
    g_dbus_connection_call(
        connection, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kScreenshotInterface, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            Check check = *static_cast<Check*>(data);
            delete static_cast<Check*>(data);
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            guint32 version = 0;
            if (reply) {
                GVariant* value = nullptr;
                g_variant_get(reply, "(v)", &value);
                if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
                g_variant_unref(value);
                g_variant_unref(reply);
            }
            // The sampler outlives the process's main loop, so it is still here.
            if (check.generation != check.sampler->m_generation) return;
            check.sampler->setAvailability(version >= kPickColorVersion ? Availability::available
                                                                        : Availability::unavailable);
        },
        new Check{this, generation});
}

void ScreenColorSampler::portalVanished() {
    ++m_generation;
    if (m_connection) g_object_unref(m_connection);
    m_connection = nullptr;
    setAvailability(Availability::unavailable);
}

void ScreenColorSampler::setAvailability(Availability availability) {
    if (availability == m_availability) return;
    m_availability = availability;
    m_availabilityChanged.emit();
}

std::unique_ptr<ScreenColorSampler::Pick>
ScreenColorSampler::pick(std::function<void(std::optional<Color>)> done) {
    if (!isAvailable() || !m_connection) return nullptr;
    auto state = std::make_shared<Pick::State>();
    // The pick keeps the bus it listens on, even if the portal goes meanwhile.
    state->connection = G_DBUS_CONNECTION(g_object_ref(m_connection));
    state->done = std::move(done);
    std::string token = "morvex_sample" + std::to_string(++m_requests);
    // Listening starts before the call, so an answer that comes at once is not missed.
    state->listen(portalRequestPath(m_connection, token));

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_dbus_connection_call(
        m_connection, kPortalName, kPortalPath, kScreenshotInterface, "PickColor",
        g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
        state->cancellable,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* weak = static_cast<std::weak_ptr<Pick::State>*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            auto self = weak->lock();
            delete weak;
            bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (error) g_error_free(error);
            if (!reply) {
                if (self && !cancelled) self->finish(std::nullopt);
                return;
            }
            const gchar* handle = nullptr;
            g_variant_get(reply, "(&o)", &handle);
            // An older portal names the request object itself.
            if (self && self->done && handle) self->listen(handle);
            g_variant_unref(reply);
        },
        new std::weak_ptr<Pick::State>(state));
    return std::make_unique<Pick>(std::move(state));
}

} // namespace morvex
