#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/SerialWorker.h"
#include "storybook/StoryCatalog.h"
#include "storybook/StoryIndexProbe.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Fetches a Storybook server's "/index.json" for a tab's project service. A
// fetch succeeds only with a status-200 answer that parses as a story index,
// so success means a working Storybook answers at the address; it hands back
// the bytes as received. Failures are WorkspaceErrors, except that a transport
// failure (refused, timed out) comes as the HttpClient reported it.
//
// Main thread only. Completions run on later turns of the main loop and never
// after the fetcher is destroyed. Fetches in flight share the session and
// nothing else. An index of tens of thousands of stories takes a good part of
// a second to read, so what arrived is read on a thread of the fetcher's own.
class StoryIndexFetcher final : public StoryIndexProbe {
  public:
    // A project of tens of thousands of stories serves a few megabytes; a
    // server answering more than this is not a Storybook worth parsing.
    static constexpr std::uint64_t kMaxIndexBytes = 64ull * 1024 * 1024;
    using IndexCompletion = std::function<void(Result<std::string>)>;

    // Every request goes through `probeSession` when given; otherwise through
    // one made on first use that gives up on a server silent for 3 seconds
    // and on any request taking longer than 3 seconds in all.
    explicit StoryIndexFetcher(MainQueue& queue, std::unique_ptr<HttpClient> probeSession = nullptr);
    ~StoryIndexFetcher() override;
    StoryIndexFetcher(const StoryIndexFetcher&) = delete;
    StoryIndexFetcher& operator=(const StoryIndexFetcher&) = delete;

    // What a fetch served, read away from the main loop.
    struct ServedIndex {
        std::string bytes;
        // The SHA-256 of the bytes, so the next fetch can tell they did not change.
        std::string digest;
        // The catalog and its fingerprint (ComponentFreshnessTracker::catalogFingerprint),
        // unless the bytes are the ones `knownDigest` names: those were read before.
        std::optional<StoryCatalog> catalog;
        std::string fingerprint;
    };
    using ServedCompletion = std::function<void(Result<ServedIndex>)>;

    void storyIndex(std::string_view address, IndexCompletion completion);
    // storyIndex(), with the index read into a catalog on the fetcher's thread.
    void servedIndex(std::string_view address, std::optional<std::string> knownDigest,
                     ServedCompletion completion);
    void storyIndex(const WorkspaceConnection& connection, IndexCompletion completion);
    // Whether `storyIndex(address)` succeeds.
    void isStorybookReachable(std::string_view address, std::function<void(bool)> completion);
    // `storyIndex(storybookURL)` without the bytes, for the managed server's waits.
    void fetchIndex(const std::string& storybookURL, std::function<void(Result<void>)> done) override;

    // The index, once the connection's server serves the design pages'
    // harness story from this design root's file (symbolic links resolved on
    // both sides), so an overlay prepared for another root does not count.
    // Fetches again 250 ms after each miss; after `timeoutSeconds` fails with
    // `designPageNotIndexed`.
    void registeredDesignPageIndex(const WorkspaceConnection& connection, std::filesystem::path designRoot,
                                   double timeoutSeconds, IndexCompletion completion);

    // The address with every "/" trimmed from both ends, then "/index.json".
    static std::string indexURL(std::string_view address);
    // Whether the index lists the harness story with an import path that,
    // under the connection's Storybook folder, is the design root's harness file.
    static bool servesDesignPages(std::string_view indexBytes, const WorkspaceConnection& connection,
                                  const std::filesystem::path& designRoot);

  private:
    struct DesignPageWait;

    HttpClient& probeSession();
    // Fetches `address`'s index and hands a status-200 body to `read` on the
    // reading thread; `completion` gets what it made of it on the main loop.
    template <typename T>
    void fetch(std::string_view address, std::function<Result<T>(std::string)> read,
               std::function<void(Result<T>)> completion);
    void fetchForWait(std::uint64_t waitID);
    void finishWait(std::uint64_t waitID, Result<std::string> result);

    MainQueue& m_queue;
    std::uint64_t m_nextWaitID = 0;
    std::map<std::uint64_t, std::unique_ptr<DesignPageWait>> m_waits;
    // Held by what the reading thread hands back, which the fetcher's end silences.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    SerialWorker m_reader;
    // Last, so it goes first: its completions refer to the fields above.
    std::unique_ptr<HttpClient> m_probeSession;
};

} // namespace morvex
