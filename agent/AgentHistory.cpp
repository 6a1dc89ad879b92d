/*
 * Keeps each document's agent conversations on disk and reads them back. Reading merges the older
 * array file with the thread folder through a map keyed by thread id, then sorts the result;
 * writing touches only the one thread's own file. The load and save entry points wrap the plain
 * read and write functions in jobs on one shared queue and post the outcome to the caller's main
 * queue. That main queue is held by reference, so it must outlive every job still pending.
 */
#include "agent/AgentHistory.h"

#include "agent/SerialQueue.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "platform/Logger.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace morvex::AgentHistory {

namespace {

// Built on first use and shared by all documents, so a load asked for after a save sees what that
// save wrote. Calling `read`, `readListing` or `write` directly bypasses this order.
SerialQueue& historyQueue() {
    static SerialQueue queue;
    return queue;
}

Result<void> makePrivateFolder(const std::filesystem::path& folder) {
    // mkdir makes one level only, so the parent has to exist already. EEXIST counts as success
    // because every save after the first finds the folder in place.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return {};
    return fail("Could not create the folder “" + folder.filename().string() +
                    "”: " + std::system_category().message(errno) + ".",
                "file.unwritable");
}

// A new file is made private before anything is written to it; the atomic
// write keeps the mode of the file it replaces.
Result<void> makePrivateFile(const std::filesystem::path& file) {
    // O_EXCL makes the call fail when the name is taken, even by a symbolic link, so an existing
    // thread file is neither opened nor truncated here.
    int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno == EEXIST) return {};
    return fail("Could not create “" + file.filename().string() +
                    "”: " + std::system_category().message(errno) + ".",
                "file.unwritable");
}

Result<nlohmann::json> readHistoryJson(const std::filesystem::path& file) {
    // A named pipe or a device would stall the history queue for good.
    std::error_code error;
    auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::is_regular_file(status))
        return fail("“" + file.filename().string() + "” is not a file.", "file.unreadable");
    auto size = std::filesystem::file_size(file, error);
    // Checked before the read, so an oversized file is never pulled into memory. A file of exactly
    // 268435456 bytes still passes.
    if (error || size > kLargestThreadFile)
        return fail("“" + file.filename().string() + "” is too large to be a saved thread.",
                    "file.unreadable");
    auto text = TRY(readFile(file));
    return parseJson(text);
}

void noteUnreadableHistory(Listing& listing, std::string where, const Error& error) {
    logFault("Agent", "A saved conversation was skipped (" + where + "): " + error.message);
    listing.unreadable.push_back(std::move(where));
}

// The older form: one array of threads for the whole document.
void readOlderHistoryFile(const std::filesystem::path& file, std::map<Uuid, AgentConversationThread>& threads,
                          Listing& listing) {
    auto array = readHistoryJson(file);
    // Turns valid JSON of the wrong shape into an error, so the next line handles it together with
    // read and parse failures.
    if (array && !array->is_array())
        array = fail("The older history file is not a list of threads.", "json.field");
    if (!array) return noteUnreadableHistory(listing, file.string(), array.error());
    for (std::size_t i = 0; i < array->size(); ++i) {
        // The third element is reported as the file's path followed by "[2]"; the same index goes
        // to the parser to place its own errors.
        auto index = "[" + std::to_string(i) + "]";
        auto thread = threadFromJson((*array)[i], index);
        if (!thread) {
            noteUnreadableHistory(listing, file.string() + index, thread.error());
            continue;
        }
        threads.insert_or_assign(thread->id, std::move(*thread));
    }
}

Result<AgentConversationThread> readThreadFile(const std::filesystem::path& file) {
    return threadFromJson(TRY(readHistoryJson(file)), "");
}

// Runs `read` on the history queue and hands its result to the main queue.
template <typename Value>
void readOnHistoryQueue(MainQueue& queue, std::filesystem::path historyURL,
                        Result<Value> (*read)(const std::filesystem::path&),
                        std::function<void(Result<Value>)> done) {
    // `done` only travels through the history queue and is called on the main queue. A failed read
    // is logged and still delivered, so the caller hears back either way.
    historyQueue().async([&queue, historyURL = std::move(historyURL), read,
                          done = std::move(done)]() mutable {
        auto value = read(historyURL);
        if (!value) logFault("Agent", "Saved conversations could not be loaded: " + value.error().message);
        queue.post([done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); });
    });
}

} // namespace

std::filesystem::path threadFolder(const std::filesystem::path& historyURL) {
    auto folder = historyURL;
    // A path without this exact extension is returned unchanged.
    if (folder.extension() == ".json") folder.replace_extension();
    return folder;
}

Result<Listing> readListing(const std::filesystem::path& historyURL) {
    Listing listing;
    std::map<Uuid, AgentConversationThread> threads;
    std::error_code error;
    // The older file is read first so that threads from the folder can replace its entries. When
    // neither exists the listing is empty, not an error.
    if (std::filesystem::exists(historyURL, error)) readOlderHistoryFile(historyURL, threads, listing);
    auto folder = threadFolder(historyURL);
    if (std::filesystem::exists(folder, error)) {
        std::filesystem::directory_iterator entry(folder, error);
        // `increment` reports trouble through `error` where `++` would throw. An error ends the
        // loop, and the check after it then drops the partial listing and fails.
        for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
            if (entry->path().extension() != ".json") continue;
            auto thread = readThreadFile(entry->path());
            if (!thread) {
                noteUnreadableHistory(listing, entry->path().string(), thread.error());
                continue;
            }
            // For an id found in both places the folder's copy wins; `write` updates only that
            // one, so the array's copy may be stale.
            threads.insert_or_assign(thread->id, std::move(*thread));
        }
        if (error)
            return fail("Could not list the saved threads: " + error.message() + ".", "file.unreadable");
    }
    for (auto& [id, thread] : threads)
        listing.threads.push_back(std::move(thread));
    // The map yields threads in id order, so this sort sets the final order. Threads with equal
    // `updated` values come out in no fixed order.
    std::sort(listing.threads.begin(), listing.threads.end(),
              [](const auto& a, const auto& b) { return a.updated > b.updated; });
    return listing;
}

Result<std::vector<AgentConversationThread>> read(const std::filesystem::path& historyURL) {
    auto listing = TRY(readListing(historyURL));
    return std::move(listing.threads);
}

Result<void> write(const AgentConversationThread& thread, const std::filesystem::path& historyURL) {
    auto folder = threadFolder(historyURL);
    // Works from the outside in, since each private folder needs its parent. For
    // "/data/agent/doc.json" this ensures "/data", then makes "/data/agent" and "/data/agent/doc".
    TRY_VOID(ensureDirectory(historyURL.parent_path().parent_path()));
    TRY_VOID(makePrivateFolder(historyURL.parent_path()));
    TRY_VOID(makePrivateFolder(folder));
    // The text is built before the file is created, so a thread that cannot be turned into JSON
    // leaves no empty file behind.
    auto text = TRY(writeJson(toJson(thread)));
    auto file = folder / (thread.id.toString() + ".json");
    TRY_VOID(makePrivateFile(file));
    return writeFileAtomically(file, text);
}

void loadListing(MainQueue& queue, std::filesystem::path historyURL,
                 std::function<void(Result<Listing>)> done) {
    readOnHistoryQueue(queue, std::move(historyURL), readListing, std::move(done));
}

void load(MainQueue& queue, std::filesystem::path historyURL,
          std::function<void(Result<std::vector<AgentConversationThread>>)> done) {
    readOnHistoryQueue(queue, std::move(historyURL), read, std::move(done));
}

void save(MainQueue& queue, AgentConversationThread thread, std::filesystem::path historyURL,
          std::function<void()> failed) {
    // The job owns its copy of the thread, so later changes by the caller do not reach this save.
    // Success is silent; only a failure posts anything.
    historyQueue().async(
        [&queue, thread = std::move(thread), historyURL = std::move(historyURL), failed = std::move(failed)] {
            auto written = write(thread, historyURL);
            if (written) return;
            logFault("Agent", "A conversation could not be saved: " + written.error().message);
            queue.post(failed);
        });
}

void waitForPendingWork() {
    // Waits for the history queue alone: results already posted to the main queue may still be
    // undelivered when this returns.
    historyQueue().waitUntilIdle();
}

} // namespace morvex::AgentHistory
