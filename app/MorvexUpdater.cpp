/*
 * Keeps track of whether the release feed names a later version than the running one. A timer
 * leads to checkQuietly(), whose finding is kept as the reminder, while checkForUpdates() hands
 * its finding to the caller's callback and leaves the reminder alone. Both go through fetch(), and
 * m_checking lets only one check run at a time. Observers are notified when a check starts and
 * ends and when the reminder changes.
 */
#include "app/MorvexUpdater.h"

#include "app/MorvexVersion.h"
#include "platform/Defaults.h"

namespace morvex {
namespace {

// 15'000 ms is 15 seconds, the same span as the client's ioTimeout; it bounds the whole client
// resource time as well as the single request.
constexpr std::chrono::milliseconds kFeedTimeout{15'000};

Error unreachableFeed(const Error& cause) {
    return Error{"The update feed could not be reached. " + cause.message, "update.unreachable"};
}

} // namespace

std::unique_ptr<MorvexUpdater> MorvexUpdater::forApplication(MainQueue& queue) {
    auto updater = std::make_unique<MorvexUpdater>(Options{
        .queue = queue,
        .currentVersion = std::string(morvexVersion()),
        .feedURL =
            [] {
                // The setting is looked up on each call, so a changed address counts from the next
                // check without a restart.
                return Defaults::shared()
                    .string(std::string(kFeedSetting))
                    .value_or(std::string(kDefaultFeed));
            },
    });
    updater->start();
    return updater;
}

MorvexUpdater::MorvexUpdater(Options options)
    : m_options(std::move(options)),
      m_http(HttpClientOptions{.ioTimeout = std::chrono::seconds(15), .resourceTimeout = kFeedTimeout}) {}

// Destroying the updater also drops m_alive, the one owning pointer behind the weak one that
// fetch() hands to its callback.
MorvexUpdater::~MorvexUpdater() {
    *m_alive = false;
}

void MorvexUpdater::start() {
    m_schedule = m_options.queue.postAfter(m_options.firstCheckDelay, [this] { scheduledCheck(); });
}

void MorvexUpdater::scheduledCheck() {
    // The next check is booked before this one runs, so a check that is skipped or fails does not
    // end the schedule. With the default options checks fall about 1 minute after the start, then
    // every 24 hours.
    m_schedule = m_options.queue.postAfter(m_options.checkInterval, [this] { scheduledCheck(); });
    checkQuietly();
}

void MorvexUpdater::checkQuietly() {
    if (m_checking || !UpdateFeed::isAcceptableFeedURL(m_options.feedURL())) return;
    m_checking = true;
    changed();
    fetch([this](Result<UpdateRelease> release) {
        m_checking = false;
        // An unreachable or broken feed says nothing to the person: the next check may do better.
        if (release && UpdateFeed::isNewer(release->version, m_options.currentVersion) &&
            m_availableVersion != release->version) {
            m_availableVersion = release->version;
            m_reminderDismissed = false;
        }
        changed();
    });
}

void MorvexUpdater::dismissReminder() {
    if (m_reminderDismissed) return;
    m_reminderDismissed = true;
    changed();
}

// A call made while another check runs returns without calling `done`, so a caller that needs an
// answer looks at canCheckForUpdates() first.
void MorvexUpdater::checkForUpdates(std::function<void(UpdateCheckOutcome)> done) {
    if (m_checking) return;
    auto url = m_options.feedURL();
    if (!UpdateFeed::isAcceptableFeedURL(url)) {
        auto message = "The update feed address “" + url + "” is not an https address.";
        // The refusal is posted rather than called directly, so `done` runs after this method has
        // returned, as it does with an answer that comes over the network.
        m_options.queue.post([done = std::move(done), message] {
            done({UpdateCheckOutcome::Kind::failed, std::nullopt, message});
        });
        return;
    }
    m_checking = true;
    changed();
    fetch([this, done = std::move(done)](Result<UpdateRelease> release) {
        // The flag is cleared and observers are told before `done` runs, so the callback already
        // sees checks allowed again and may start one.
        m_checking = false;
        changed();
        if (!release) return done({UpdateCheckOutcome::Kind::failed, std::nullopt, release.error().message});
        if (!UpdateFeed::isNewer(release->version, m_options.currentVersion))
            return done({UpdateCheckOutcome::Kind::upToDate, std::nullopt, {}});
        done({UpdateCheckOutcome::Kind::available, std::move(*release), {}});
    });
}

void MorvexUpdater::finishSession() {
    // With neither a version nor a dismissal to clear, observers are not disturbed.
    if (!m_availableVersion && !m_reminderDismissed) return;
    m_availableVersion.reset();
    m_reminderDismissed = false;
    changed();
}

void MorvexUpdater::fetch(std::function<void(Result<UpdateRelease>)> done) {
    HttpRequest request{.url = m_options.feedURL(),
                        .headers = {{"Accept", "application/json"}},
                        .timeout = kFeedTimeout,
                        .maxBodyBytes = UpdateFeed::kMaxFeedBytes};
    m_http.send(std::move(request), [alive = std::weak_ptr<bool>(m_alive),
                                     done = std::move(done)](Result<HttpResponse> response) {
        // The answer can arrive after the updater is gone. The weak pointer has then expired, and
        // `done`, which holds a bare `this`, must not run.
        if (!alive.lock()) return;
        if (!response) return done(std::unexpected(unreachableFeed(response.error())));
        // Any status but 200 counts as a failure and its body is not parsed; a 404 gives "The
        // update feed answered with status 404."
        if (response->status != 200)
            return done(std::unexpected(
                Error{"The update feed answered with status " + std::to_string(response->status) + ".",
                      "update.unreachable"}));
        done(UpdateFeed::parse(response->body));
    });
}

} // namespace morvex
