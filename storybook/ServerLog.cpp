/*
 * Creates the log files of server starts and extracts the end of one for a failure message.
 * create() only leaves an empty file and returns its path. recentOutput() later reads at most
 * kTailBytes from the end, repairs the text and hands it to recentLines(), which reduces it to the
 * last kTailLines lines.
 */
#include "storybook/ServerLog.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Uuid.h"
#include "storybook/TextTrim.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <unistd.h>

namespace morvex {

namespace fs = std::filesystem;

namespace {

// A tail cut in the middle of a character still reads as text: invalid
// bytes become U+FFFD.
std::string validUtf8(std::string_view bytes) {
    // The length is passed because a view need not end in NUL; the returned copy is GLib's
    // allocation and must go back through g_free.
    char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

} // namespace

fs::path ServerLog::folder() {
    return AppPaths::applicationSupport() / "PreviewLogs";
}

Result<fs::path> ServerLog::create() {
    TRY_VOID(ensureDirectory(folder()));
    auto file = folder() / (Uuid::random().toString() + ".log");
    // O_EXCL makes an existing file an error instead of sharing it between two starts, and
    // O_CLOEXEC keeps the descriptor out of programs executed meanwhile.
    int handle = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle < 0)
        return fail("Could not create the Storybook log " + file.string() + ": " + std::strerror(errno));
    close(handle);
    return file;
}

std::string ServerLog::recentOutput(const std::optional<fs::path>& log) {
    std::string tail;
    if (log) {
        std::ifstream file(*log, std::ios::binary);
        if (file) {
            file.seekg(0, std::ios::end);
            // tellg() gives -1 on failure; without the lower bound the cast would turn that into a
            // huge size.
            auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, file.tellg()));
            // A log of 50,000 bytes is read from 18,000 on, so the first line may be a partial
            // one.
            auto start = size > kTailBytes ? size - kTailBytes : 0;
            file.seekg(static_cast<std::streamoff>(start));
            tail.resize(size - start);
            file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
            // Keeps only the bytes really read; a file that shrank after it was measured would
            // otherwise leave zero bytes at the end.
            tail.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
        }
    }
    return recentLines(validUtf8(tail));
}

std::string ServerLog::recentLines(std::string_view text) {
    auto content = trimmedWhitespace(text);
    if (content.empty()) return "(no output)";
    std::deque<std::string_view> lines;
    std::size_t start = 0;
    // The loop also runs with `start` at the very end; that pass adds no line and moves `start`
    // past the end.
    while (start <= content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        if (end > start) {
            lines.push_back(content.substr(start, end - start));
            // Dropping the oldest line at once keeps the queue at kTailLines however long the text
            // is.
            if (lines.size() > kTailLines) lines.pop_front();
        }
        start = end + 1;
    }
    std::string result;
    for (auto line : lines) {
        if (!result.empty()) result += '\n';
        result += line;
    }
    return result;
}

} // namespace morvex
