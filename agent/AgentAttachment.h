#pragma once

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace morvex {

// A file a person attached to the next prompt, copied into the thread's own
// folder first: the agent reads the copy, so a file changed or removed later
// does not change what the thread was about, and nothing beside the chosen
// file is ever read.
struct AgentAttachment {
    static constexpr std::uintmax_t kSizeLimit = 10 * 1024 * 1024;
    static constexpr std::size_t kCountLimit = 10;

    std::string name;
    // Where the copy lies.
    std::filesystem::path path;
    std::uintmax_t size = 0;

    friend bool operator==(const AgentAttachment&, const AgentAttachment&) = default;

    // The private folder beside the thread's file that holds its attachments.
    static std::filesystem::path folder(const std::filesystem::path& historyURL, const Uuid& threadID);

    // Copies one regular file of at most kSizeLimit bytes into `folder`
    // (made 0700, each copy 0600), under its own name or a numbered one when
    // taken. Symbolic links, folders, devices and pipes are refused.
    static Result<AgentAttachment> copy(const std::filesystem::path& source,
                                        const std::filesystem::path& folder);

    // `copy` for each file, at most kCountLimit, on a worker thread; `done`
    // runs on the main queue with one result per file, in order.
    static void copyInBackground(MainQueue& queue, std::vector<std::filesystem::path> sources,
                                 std::filesystem::path folder,
                                 std::function<void(std::vector<Result<AgentAttachment>>)> done);

    // The line that tells the agent where the copy lies.
    std::string promptLine() const;
};

} // namespace morvex
