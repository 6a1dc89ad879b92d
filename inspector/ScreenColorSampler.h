#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <sigc++/signal.h>

typedef struct _GDBusConnection GDBusConnection;

namespace morvex {

// The desktop's screen colour picker, reached through the desktop portal on
// the session bus. Whether the portal can pick colours is learnt once, in
// the background, and again whenever the portal service comes or goes; until
// then the sampler counts as unavailable. Main thread only: every answer
// arrives on the main loop, nothing here waits for the bus.
class ScreenColorSampler {
  public:
    enum class Availability { unknown, available, unavailable };

    // An sRGB colour, each component 0 to 1.
    struct Color {
        double red = 0;
        double green = 0;
        double blue = 0;
    };

    // One pick in progress; dropping it drops its answer.
    class Pick {
      public:
        struct State;
        explicit Pick(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        ~Pick();
        Pick(const Pick&) = delete;
        Pick& operator=(const Pick&) = delete;

      private:
        std::shared_ptr<State> m_state;
    };

    // The one sampler of the process; the first call starts watching the bus.
    static ScreenColorSampler& shared();

    Availability availability() const { return m_availability; }
    bool isAvailable() const { return m_availability == Availability::available; }
    // Emitted whenever the availability changes.
    sigc::signal<void()>& signalAvailabilityChanged() { return m_availabilityChanged; }

    // Lets the person pick a colour on screen; `done` receives it, or nothing
    // when they cancelled or the portal failed. None when no portal can pick.
    [[nodiscard]] std::unique_ptr<Pick> pick(std::function<void(std::optional<Color>)> done);

    ScreenColorSampler(const ScreenColorSampler&) = delete;
    ScreenColorSampler& operator=(const ScreenColorSampler&) = delete;

  private:
    ScreenColorSampler();
    void portalAppeared(GDBusConnection* connection);
    void portalVanished();
    void setAvailability(Availability availability);

    Availability m_availability = Availability::unknown;
    sigc::signal<void()> m_availabilityChanged;
    // The session bus while the portal is on it.
    GDBusConnection* m_connection = nullptr;
    // Bumped whenever the portal comes or goes, so an older check's answer is dropped.
    unsigned m_generation = 0;
    unsigned m_requests = 0;
};

} // namespace morvex
