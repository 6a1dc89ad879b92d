#pragma once

#include "document/DocumentSession.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace morvex {

// The tab session file, "DocumentSession.json" in the application's data
// folder. Written whole or not at all; a file that cannot be read is never
// written over, only moved aside.
class DocumentSessionStore {
  public:
    static constexpr std::string_view kFileName = "DocumentSession.json";

    // The file in AppPaths::applicationSupport(), looked up now.
    DocumentSessionStore();
    explicit DocumentSessionStore(std::filesystem::path url);

    const std::filesystem::path& url() const { return m_url; }

    // Makes the folder when missing, then replaces the file atomically, after
    // any write still running in the background.
    Result<void> save(const DocumentSession& session) const;
    // The same on a thread of its own, so a session of large documents never
    // holds the main loop: encoded and written there, one write at a time; a
    // session handed over while one is written replaces any still waiting,
    // so the newest is the one left on disk. `failed` runs on `queue` when a
    // write fails, `written` when this session is on disk (never for one
    // replaced before its write).
    void saveInBackground(DocumentSession session, MainQueue& queue, std::function<void(Error)> failed,
                          std::function<void()> written = nullptr) const;
    // Returns once no write runs in the background.
    void waitForBackgroundWrites() const;
    // None when there is no file; an error when there is one that cannot be
    // read or decoded. The file is left as it is either way.
    Result<std::optional<DocumentSession>> read() const;
    // Moves the file beside itself under a name no earlier copy holds
    // ("DocumentSession.unreadable.json", then "-2", "-3"…) and answers that
    // path, so a later save cannot destroy what a person may still recover.
    Result<std::filesystem::path> setAside() const;

  private:
    struct Writer;

    std::filesystem::path m_url;
    std::shared_ptr<Writer> m_writer;
};

} // namespace morvex
