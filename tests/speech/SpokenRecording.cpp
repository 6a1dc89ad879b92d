#include "tests/speech/SpokenRecording.h"

#include <glib.h>
#include <thread>

namespace morvex::test {

std::filesystem::path speakToWav(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& phrase) {
    std::filesystem::create_directories(folder);
    const auto path = folder / (name + ".wav");
    const auto pathText = path.string();
    const char* argv[] = {"espeak-ng", "-w", pathText.c_str(), phrase.c_str(), nullptr};
    gint status = -1;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                  nullptr, nullptr, nullptr, &status, &error);
    if (error) g_error_free(error);
    if (!ran || !g_spawn_check_wait_status(status, nullptr) || !std::filesystem::exists(path)) return {};
    return path;
}

bool pumpSpeechQueueUntil(ManualMainQueue& queue, const std::function<bool()>& done,
                          std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        queue.runPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    queue.runPending();
    return done();
}

} // namespace morvex::test
