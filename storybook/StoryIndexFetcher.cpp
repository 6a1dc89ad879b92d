/*
 * Downloads a Storybook index, reads it on a worker thread and answers on the main queue. The
 * public fetching calls end up in the fetch template and differ in the reader they hand it: one
 * just checks that the bytes decode, the other builds a catalog. Waiting for design pages is a
 * loop over the same fetch, with its state kept in m_waits under a number until finishWait takes
 * it out and answers. Answers queued when the fetcher is destroyed are dropped through the weak
 * pointer to m_alive.
 */
#include "storybook/StoryIndexFetcher.h"

#include "document/DesignPageSupport.h"
#include "platform/Sha256.h"
#include "storybook/ComponentFreshness.h"
#include "storybook/DesignPageOverlayAdvice.h"
#include "storybook/StoryIndexParser.h"
#include "storybook/StorybookIndexFile.h"
#include "storybook/WorkspaceError.h"

#include <algorithm>
#include <cmath>

namespace morvex {

namespace {

constexpr std::chrono::seconds kProbeLimit{3};
// Goes with each request, whichever session sends it; the session made in probeSession has the
// limits of kProbeLimit as well.
constexpr std::chrono::seconds kIndexRequestTimeout{60};
constexpr std::chrono::milliseconds kDesignPagePoll{250};
// Keeps a caller's absurd limit from overflowing the clock.
constexpr double kLongestDesignPageWaitSeconds = 365.0 * 24 * 3600;

constexpr std::string_view kHarnessFile = ".morvex/design-pages/MorvexDesignPages.stories.tsx";

// Follows symbolic links as far as the path exists and keeps the rest, so a file not yet written
// still gives a path to compare. If resolving fails, the path is only tidied as text.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto result = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : result;
}

} // namespace

// One pending registeredDesignPageIndex call. The connection and root are copies, since the wait
// outlasts the call that started it. The deadline is on the clock of m_queue.
struct StoryIndexFetcher::DesignPageWait {
    WorkspaceConnection connection;
    std::filesystem::path designRoot;
    std::chrono::steady_clock::time_point deadline;
    IndexCompletion completion;
    Timer pause;
};

StoryIndexFetcher::StoryIndexFetcher(MainQueue& queue, std::unique_ptr<HttpClient> probeSession)
    : m_queue(queue), m_probeSession(std::move(probeSession)) {}

StoryIndexFetcher::~StoryIndexFetcher() {
    // Reads not yet begun are dropped; none answers any more.
    m_alive.reset();
}

HttpClient& StoryIndexFetcher::probeSession() {
    if (!m_probeSession)
        m_probeSession = std::make_unique<HttpClient>(
            HttpClientOptions{.ioTimeout = kProbeLimit, .resourceTimeout = kProbeLimit});
    return *m_probeSession;
}

// Given "/a/b//", first is 1 and the last other character is at 3, so three characters remain and
// the result is "a/b/index.json". An address of slashes alone gives "/index.json".
std::string StoryIndexFetcher::indexURL(std::string_view address) {
    auto first = address.find_first_not_of('/');
    std::string_view base = first == std::string_view::npos
                                ? std::string_view{}
                                : address.substr(first, address.find_last_not_of('/') - first + 1);
    return std::string(base) + "/index.json";
}

// The response arrives first, then the body is read on m_reader, then the result is posted back to
// the main queue. A failed request or another status skips the reader and completes straight from
// the response callback.
template <typename T>
void StoryIndexFetcher::fetch(std::string_view address, std::function<Result<T>(std::string)> read,
                              std::function<void(Result<T>)> completion) {
    HttpRequest request{
        .url = indexURL(address), .timeout = kIndexRequestTimeout, .maxBodyBytes = kMaxIndexBytes};
    probeSession().send(
        std::move(request), [this, alive = std::weak_ptr<bool>(m_alive), read = std::move(read),
                             completion = std::move(completion)](Result<HttpResponse> response) mutable {
            if (!response) {
                if (response.error().code == kHttpInvalidURL)
                    return completion(std::unexpected(WorkspaceError::invalidStorybookURL()));
                return completion(std::unexpected(std::move(response).error()));
            }
            if (response->status != 200)
                return completion(std::unexpected(WorkspaceError::storybookUnavailable()));
            // The job holds the queue itself and not the fetcher, so it touches no member from the
            // reading thread.
            m_reader.post([&queue = m_queue, alive, read = std::move(read),
                           completion = std::move(completion), body = std::move(response->body)]() mutable {
                // Only spares the work of reading for nobody. The check that decides is the one on
                // the main queue, where the destructor runs too, so the fetcher cannot go between
                // that check and the call.
                if (alive.expired()) return;
                auto result = read(std::move(body));
                queue.post([alive, completion = std::move(completion), result = std::move(result)]() mutable {
                    if (alive.lock()) completion(std::move(result));
                });
            });
        });
}

void StoryIndexFetcher::storyIndex(std::string_view address, IndexCompletion completion) {
    fetch<std::string>(
        address,
        [](std::string body) -> Result<std::string> {
            // Only decoding can make a catalog fail, and it costs half as much.
            if (!StorybookIndexFile::decode(body))
                return std::unexpected(WorkspaceError::invalidStorybookResponse());
            return body;
        },
        std::move(completion));
}

void StoryIndexFetcher::servedIndex(std::string_view address, std::optional<std::string> knownDigest,
                                    ServedCompletion completion) {
    fetch<ServedIndex>(
        address,
        [knownDigest = std::move(knownDigest)](std::string body) -> Result<ServedIndex> {
            ServedIndex served;
            served.bytes = std::move(body);
            served.digest = sha256Hex(served.bytes);
            // The same bytes as before: parsing them again would find what was found.
            if (served.digest == knownDigest) return served;
            // An absent knownDigest equals no digest, so a first fetch always gets this far. When
            // the digests match, the catalog and the fingerprint stay empty.
            auto catalog = StoryIndexParser::catalog(served.bytes);
            if (!catalog) return std::unexpected(WorkspaceError::invalidStorybookResponse());
            served.fingerprint = ComponentFreshnessTracker::catalogFingerprint(*catalog);
            served.catalog = std::move(*catalog);
            return served;
        },
        std::move(completion));
}

void StoryIndexFetcher::storyIndex(const WorkspaceConnection& connection, IndexCompletion completion) {
    storyIndex(connection.storybookURL, std::move(completion));
}

void StoryIndexFetcher::isStorybookReachable(std::string_view address, std::function<void(bool)> completion) {
    storyIndex(address, [completion = std::move(completion)](Result<std::string> index) {
        completion(index.has_value());
    });
}

void StoryIndexFetcher::fetchIndex(const std::string& storybookURL, std::function<void(Result<void>)> done) {
    storyIndex(storybookURL, [done = std::move(done)](Result<std::string> index) {
        if (!index) return done(std::unexpected(std::move(index).error()));
        done({});
    });
}

// The import path is taken relative to the Storybook folder: with root "/r", folder "web" and path
// "./../x.tsx" the served file is "/r/x.tsx". An index that does not decode, lacks the story or
// gives it no path counts as not serving the pages.
bool StoryIndexFetcher::servesDesignPages(std::string_view indexBytes, const WorkspaceConnection& connection,
                                          const std::filesystem::path& designRoot) {
    auto harness = StoryIndexParser::story(indexBytes, designPagesHarnessStoryID());
    if (!harness || !*harness || !(*harness)->importPath) return false;
    auto storybookFolder =
        (std::filesystem::path(connection.repositoryRoot) / connection.storybookRelativePath)
            .lexically_normal();
    auto served = resolved((storybookFolder / *(*harness)->importPath).lexically_normal());
    auto expected = resolved(designRoot / kHarnessFile);
    return served == expected;
}

void StoryIndexFetcher::registeredDesignPageIndex(const WorkspaceConnection& connection,
                                                  std::filesystem::path designRoot, double timeoutSeconds,
                                                  IndexCompletion completion) {
    // NaN, negative values and minus infinity become 0, plus infinity the longest wait. Even with
    // 0 there is one fetch, because the deadline is looked at only after a miss.
    double seconds = std::isfinite(timeoutSeconds)
                         ? std::clamp(timeoutSeconds, 0.0, kLongestDesignPageWaitSeconds)
                         : (timeoutSeconds > 0 ? kLongestDesignPageWaitSeconds : 0.0);
    auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    auto wait = std::make_unique<DesignPageWait>(DesignPageWait{
        connection, std::move(designRoot), m_queue.now() + limit, std::move(completion), Timer{}});
    std::uint64_t waitID = m_nextWaitID++;
    m_waits.emplace(waitID, std::move(wait));
    fetchForWait(waitID);
}

void StoryIndexFetcher::fetchForWait(std::uint64_t waitID) {
    // The wait must still exist here; both callers have just stored or found it. The callbacks
    // carry its number and look it up again, as it may have been finished meanwhile.
    storyIndex(m_waits.at(waitID)->connection, [this, waitID](Result<std::string> index) {
        auto found = m_waits.find(waitID);
        if (found == m_waits.end()) return;
        DesignPageWait& wait = *found->second;
        // A failed fetch counts as a miss like an index without the harness, so a server still
        // starting up is tried again. The last fetch error is not reported.
        if (index && servesDesignPages(*index, wait.connection, wait.designRoot))
            return finishWait(waitID, std::move(index));
        wait.pause = m_queue.postAfter(kDesignPagePoll, [this, waitID] {
            auto found = m_waits.find(waitID);
            if (found == m_waits.end()) return;
            // If answers took no time, a limit of one second would fetch at 0, 250, 500 and 750 ms
            // and fail at 1000. A slow fetch is not cut short at the deadline, so the failure can
            // come later than the limit.
            if (m_queue.now() < found->second->deadline) return fetchForWait(waitID);
            finishWait(waitID,
                       std::unexpected(WorkspaceError::designPageNotIndexed(kDesignPageOverlayAdvice)));
        });
    });
}

void StoryIndexFetcher::finishWait(std::uint64_t waitID, Result<std::string> result) {
    auto node = m_waits.extract(waitID);
    if (node.empty()) return;
    auto completion = std::move(node.mapped()->completion);
    // The wait goes before its completion runs: the completion may destroy us.
    node = {};
    completion(std::move(result));
}

} // namespace morvex
