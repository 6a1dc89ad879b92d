#pragma once

#include "agent/AgentRecords.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace morvex {

// The saved threads of each document: an older array file per document,
// only read, and a folder per document holding one file per thread. The
// files hold whole transcripts, so their folders are private to the user.
// Every read and write runs on one serial queue, in the order asked.
namespace AgentHistory {

// The document's thread folder: its history file without ".json".
std::filesystem::path threadFolder(const std::filesystem::path& historyURL);

// What a document's history holds: its threads, newest first, and the
// files (or elements of the older file, as "file[index]") that could not be
// read. One damaged file must not hide every other conversation.
struct Listing {
    std::vector<AgentConversationThread> threads;
    std::vector<std::string> unreadable;
};

// Thread files past this size are left unread.
inline constexpr std::uintmax_t kLargestThreadFile = 256u * 1024 * 1024;

// The document's history; fails only when its thread folder cannot be listed.
Result<Listing> readListing(const std::filesystem::path& historyURL);
// The document's threads, newest first, skipping what could not be read.
Result<std::vector<AgentConversationThread>> read(const std::filesystem::path& historyURL);
// Writes the thread's own file, atomically.
Result<void> write(const AgentConversationThread& thread, const std::filesystem::path& historyURL);

// `readListing` on the history queue; `done` runs on the main queue.
void loadListing(MainQueue& queue, std::filesystem::path historyURL,
                 std::function<void(Result<Listing>)> done);
// `read` on the history queue; `done` runs on the main queue.
void load(MainQueue& queue, std::filesystem::path historyURL,
          std::function<void(Result<std::vector<AgentConversationThread>>)> done);
// `write` on the history queue; `failed` runs on the main queue if it fails.
void save(MainQueue& queue, AgentConversationThread thread, std::filesystem::path historyURL,
          std::function<void()> failed);
// Blocks until every load and save asked for so far has finished, as
// quitting must.
void waitForPendingWork();

} // namespace AgentHistory

} // namespace morvex
