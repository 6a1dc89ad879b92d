#pragma once

#include "document/CanvasRecords.h"
#include "platform/Error.h"
#include "platform/ProcessIdentity.h"
#include "platform/Uuid.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvex {

// One Storybook server that Morvex started, as the process-wide registry
// records it.
struct PreviewServerRecord {
    Uuid id;
    // Standardized path of the served Storybook folder.
    std::string projectPath;
    std::string address;
    std::string logPath;
    std::vector<ProcessIdentity> processes;
};

// The process-wide registry of managed Storybook servers and their users, so
// that tabs of one project share a server and none stops a server another
// tab still uses. Main thread only.
class PreviewServerRegistry {
  public:
    virtual ~PreviewServerRegistry() = default;

    // Adds `user` to the record serving this connection's Storybook folder,
    // design root and address, and returns it; none when there is none.
    virtual std::optional<PreviewServerRecord> acquire(const WorkspaceConnection& workspace,
                                                       const std::filesystem::path& designRoot,
                                                       const Uuid& user) = 0;
    // Records a just-launched server with `user` as its first user; returns the record's id.
    virtual Result<Uuid> registerServer(const ProcessIdentity& process, const WorkspaceConnection& workspace,
                                        const std::filesystem::path& designRoot,
                                        const std::filesystem::path& log, const Uuid& user) = 0;
    // Removes `user`; the server stops once no user remains and the release
    // is explicit or the record is not marked to keep running.
    virtual void release(const Uuid& record, const Uuid& user, bool explicitly) = 0;
    virtual bool isRunning(const Uuid& record) const = 0;
    virtual bool containsRecord(const Uuid& record) const = 0;
    virtual std::optional<PreviewServerRecord> record(const Uuid& record) const = 0;
    // Addresses whose server the user stopped by hand; nothing starts them on
    // its own until they are resumed. A registry that never pauses has none.
    virtual std::set<std::string> paused() const { return {}; }
    // Lets the address's server be started again, and keeps that across restarts.
    virtual void resume(const std::string& /*address*/) {}
};

} // namespace morvex
