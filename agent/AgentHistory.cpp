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

SerialQueue& historyQueue() {
    static SerialQueue queue;
    return queue;
}

Result<void> makePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return {};
    return fail("Could not create the folder “" + folder.filename().string() +
                    "”: " + std::system_category().message(errno) + ".",
                "file.unwritable");
}

// A new file is made private before anything is written to it; the atomic
// write keeps the mode of the file it replaces.
Result<void> makePrivateFile(const std::filesystem::path& file) {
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

Result<nlohmann::json> readJson(const std::filesystem::path& file) {
    auto text = TRY(readFile(file));
    return parseJson(text);
}

} // namespace

std::filesystem::path threadFolder(const std::filesystem::path& historyURL) {
    auto folder = historyURL;
    if (folder.extension() == ".json") folder.replace_extension();
    return folder;
}

Result<std::vector<AgentConversationThread>> read(const std::filesystem::path& historyURL) {
    std::map<Uuid, AgentConversationThread> threads;
    std::error_code error;
    if (std::filesystem::exists(historyURL, error)) {
        auto array = TRY(readJson(historyURL));
        if (!array.is_array()) return fail("The older history file is not a list of threads.", "json.field");
        for (std::size_t i = 0; i < array.size(); ++i) {
            auto thread = TRY(threadFromJson(array[i], "[" + std::to_string(i) + "]"));
            threads.insert_or_assign(thread.id, std::move(thread));
        }
    }
    auto folder = threadFolder(historyURL);
    if (std::filesystem::exists(folder, error)) {
        std::filesystem::directory_iterator entry(folder, error);
        for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
            if (entry->path().extension() != ".json") continue;
            auto thread = TRY(threadFromJson(TRY(readJson(entry->path())), ""));
            threads.insert_or_assign(thread.id, std::move(thread));
        }
        if (error)
            return fail("Could not list the saved threads: " + error.message() + ".", "file.unreadable");
    }
    std::vector<AgentConversationThread> newestFirst;
    for (auto& [id, thread] : threads)
        newestFirst.push_back(std::move(thread));
    std::sort(newestFirst.begin(), newestFirst.end(),
              [](const auto& a, const auto& b) { return a.updated > b.updated; });
    return newestFirst;
}

Result<void> write(const AgentConversationThread& thread, const std::filesystem::path& historyURL) {
    auto folder = threadFolder(historyURL);
    TRY_VOID(ensureDirectory(historyURL.parent_path().parent_path()));
    TRY_VOID(makePrivateFolder(historyURL.parent_path()));
    TRY_VOID(makePrivateFolder(folder));
    auto text = TRY(writeJson(toJson(thread)));
    auto file = folder / (thread.id.toString() + ".json");
    TRY_VOID(makePrivateFile(file));
    return writeFileAtomically(file, text);
}

void load(MainQueue& queue, std::filesystem::path historyURL,
          std::function<void(Result<std::vector<AgentConversationThread>>)> done) {
    historyQueue().async([&queue, historyURL = std::move(historyURL), done = std::move(done)]() mutable {
        auto threads = read(historyURL);
        if (!threads)
            logFault("Agent", "Saved conversations could not be loaded: " + threads.error().message);
        queue.post(
            [done = std::move(done), threads = std::move(threads)]() mutable { done(std::move(threads)); });
    });
}

void save(MainQueue& queue, AgentConversationThread thread, std::filesystem::path historyURL,
          std::function<void()> failed) {
    historyQueue().async(
        [&queue, thread = std::move(thread), historyURL = std::move(historyURL), failed = std::move(failed)] {
            auto written = write(thread, historyURL);
            if (written) return;
            logFault("Agent", "A conversation could not be saved: " + written.error().message);
            queue.post(failed);
        });
}

void waitForPendingWork() {
    historyQueue().waitUntilIdle();
}

} // namespace morvex::AgentHistory
