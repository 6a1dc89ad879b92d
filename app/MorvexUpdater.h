#pragma once

#include "app/UpdateFeed.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/ObserverList.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvex {

// What a check started by the person found, for the window that answers it.
struct UpdateCheckOutcome {
    enum class Kind { available, upToDate, failed };
    Kind kind = Kind::failed;
    // The newer release, when `available`.
    std::optional<UpdateRelease> release;
    // Why the check failed, when `failed`.
    std::string message;
};

// The application's one owner of software updates. It reads the release feed
// named by the "UpdateFeedURL" setting on a schedule and, when the feed names
// a later version, leaves a gentle reminder (the card of every document
// window and the "Update" button of every tab strip) instead of interrupting.
// The person starts a check from the menu, the card or the button; the
// answer points at the release page. Nothing is downloaded or installed.
// Main thread only.
class MorvexUpdater {
  public:
    static constexpr std::string_view kFeedSetting = "UpdateFeedURL";
    static constexpr std::string_view kDefaultFeed = "https://releases.morvex.app/linux/feed.json";

    struct Options {
        MainQueue& queue;
        // The running version, compared with the feed's.
        std::string currentVersion;
        // The feed's address as set now; read at every check.
        std::function<std::string()> feedURL;
        // Scheduled checks leave the start of the application alone.
        std::chrono::milliseconds firstCheckDelay = std::chrono::minutes(1);
        std::chrono::milliseconds checkInterval = std::chrono::hours(24);
    };

    // The application's updater: this build's version, the feed of the
    // setting (the project's own by default), the schedule started.
    static std::unique_ptr<MorvexUpdater> forApplication(MainQueue& queue);

    explicit MorvexUpdater(Options options);
    ~MorvexUpdater();
    MorvexUpdater(const MorvexUpdater&) = delete;
    MorvexUpdater& operator=(const MorvexUpdater&) = delete;

    // Starts the schedule; without an acceptable feed address no check runs
    // on its own (a person may still ask).
    void start();

    // False while a check runs.
    bool canCheckForUpdates() const { return !m_checking; }
    // The version a scheduled check found, until the person attended to it.
    const std::optional<std::string>& availableVersion() const { return m_availableVersion; }
    bool reminderDismissed() const { return m_reminderDismissed; }
    // "Not now" on the card: the strip's button stays.
    void dismissReminder();

    // A check whose finding becomes the reminder and never a window: the
    // schedule's own, or one the application wants now.
    void checkQuietly();
    // A check the person asked for; `done` answers it on the main loop.
    void checkForUpdates(std::function<void(UpdateCheckOutcome)> done);
    // The window answering a check closed: the reminder has been seen.
    void finishSession();

    [[nodiscard]] ObserverList<>::Subscription observe(std::function<void()> observer) {
        return m_observers.add(std::move(observer));
    }

  private:
    void scheduledCheck();
    void fetch(std::function<void(Result<UpdateRelease>)> done);
    void changed() { m_observers.notify(); }

    Options m_options;
    HttpClient m_http;
    Timer m_schedule;
    bool m_checking = false;
    std::optional<std::string> m_availableVersion;
    bool m_reminderDismissed = false;
    ObserverList<> m_observers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace morvex
