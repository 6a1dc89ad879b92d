#include "document/DocumentSessionStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvex {

namespace fs = std::filesystem;

DocumentSessionStore::DocumentSessionStore() : m_url(AppPaths::applicationSupport() / kFileName) {}

DocumentSessionStore::DocumentSessionStore(fs::path url) : m_url(std::move(url)) {}

Result<void> DocumentSessionStore::save(const DocumentSession& session) const {
    TRY_VOID(ensureDirectory(m_url.parent_path()));
    auto bytes = TRY(encodeDocumentSession(session));
    TRY_VOID(writeFileAtomically(m_url, bytes));
    // What a save killed before its rename left beside the file.
    removeStaleSaveTemporaries(m_url);
    return {};
}

Result<std::optional<DocumentSession>> DocumentSessionStore::read() const {
    auto bytes = readFile(m_url);
    if (!bytes) {
        if (bytes.error().code == "file.missing") return std::optional<DocumentSession>();
        return std::unexpected(bytes.error());
    }
    return std::optional<DocumentSession>(TRY(decodeDocumentSession(*bytes)));
}

Result<fs::path> DocumentSessionStore::setAside() const {
    auto stem = m_url.stem().string() + ".unreadable";
    auto extension = m_url.extension().string();
    for (int attempt = 1; attempt < 10'000; ++attempt) {
        auto name = attempt == 1 ? stem + extension : stem + "-" + std::to_string(attempt) + extension;
        auto target = m_url.parent_path() / name;
        std::error_code error;
        if (fs::exists(fs::symlink_status(target, error))) continue;
        if (std::rename(m_url.c_str(), target.c_str()) != 0)
            return fail("The unreadable tab session couldn’t be moved aside: " +
                            std::string(std::strerror(errno)) + ".",
                        "session.setAside");
        return target;
    }
    return fail("The unreadable tab session couldn’t be moved aside: too many earlier copies.",
                "session.setAside");
}

} // namespace morvex
