#pragma once

#include "document/DocumentSession.h"
#include "platform/Error.h"

#include <filesystem>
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

    // Makes the folder when missing, then replaces the file atomically.
    Result<void> save(const DocumentSession& session) const;
    // None when there is no file; an error when there is one that cannot be
    // read or decoded. The file is left as it is either way.
    Result<std::optional<DocumentSession>> read() const;
    // Moves the file beside itself under a name no earlier copy holds
    // ("DocumentSession.unreadable.json", then "-2", "-3"…) and answers that
    // path, so a later save cannot destroy what a person may still recover.
    Result<std::filesystem::path> setAside() const;

  private:
    std::filesystem::path m_url;
};

} // namespace morvex
