#include "platform/Defaults.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "platform/Logger.h"
#include "platform/SerialWorker.h"

#include <future>
#include <sys/stat.h>

namespace morvex {

Defaults::Defaults() : m_ownWriter(std::make_unique<SerialWorker>()) {
    m_writer = m_ownWriter.get();
}

Defaults::Defaults(std::filesystem::path file)
    : m_fixedFile(std::move(file)), m_ownWriter(std::make_unique<SerialWorker>()) {
    m_writer = m_ownWriter.get();
}

Defaults::Defaults(std::filesystem::path file, SerialWorker& writer)
    : m_fixedFile(std::move(file)), m_writer(&writer) {}

Defaults::~Defaults() {
    (void)flush();
}

Defaults& Defaults::shared() {
    // Never destroyed: a process that ends by exit() (a forked child among
    // them, which has no writer thread) must not wait for its writer there.
    // The application waits for its settings when it quits.
    static auto* instance = new Defaults();
    return *instance;
}

std::filesystem::path Defaults::file() const {
    return m_fixedFile ? *m_fixedFile : AppPaths::configuration() / "defaults.json";
}

std::optional<nlohmann::json> Defaults::value(const std::string& key) const {
    loadIfChanged();
    auto found = m_values.find(key);
    if (found == m_values.end()) return std::nullopt;
    return *found;
}

std::optional<std::string> Defaults::string(const std::string& key) const {
    auto found = value(key);
    if (!found || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

Result<void> Defaults::set(const std::string& key, nlohmann::json value) {
    loadIfChanged();
    // Every explicit save remembers its project's settings, nearly always
    // as they were: writing the file again for that cost a save 4 ms.
    if (auto stored = m_values.find(key); stored != m_values.end() && *stored == value) return {};
    // Refused here, where the caller still hears of it, rather than by the
    // writer, which would then fail every later write too.
    TRY(writeJson(nlohmann::json(key)));
    TRY(writeJson(value));
    m_values[key] = value;
    queueChange(m_loadedFile, key, std::move(value));
    return {};
}

Result<void> Defaults::remove(const std::string& key) {
    loadIfChanged();
    if (!m_values.contains(key)) return {};
    m_values.erase(key);
    queueChange(m_loadedFile, key, std::nullopt);
    return {};
}

void Defaults::queueChange(std::filesystem::path file, const std::string& key,
                           std::optional<nlohmann::json> value) {
    std::lock_guard lock(m_mutex);
    if (m_queued.empty() || m_queued.back().file != file) m_queued.push_back({std::move(file), {}});
    m_queued.back().changes.insert_or_assign(key, std::move(value));
    if (m_writeQueued) return;
    m_writeQueued = true;
    m_writer->post([this] { writeQueued(); });
}

void Defaults::writeQueued() {
    {
        std::lock_guard lock(m_mutex);
        m_writing = std::move(m_queued);
        m_queued.clear();
        m_writeQueued = false;
    }
    // Only this thread changes m_writing, and only under the lock.
    for (std::size_t index = 0; index < m_writing.size(); ++index) {
        const auto& batch = m_writing[index];
        auto written = updateSettingsFile(batch.file, batch.changes);
        const auto writtenStamp = written ? stamp(batch.file) : FileStamp{};
        std::lock_guard lock(m_mutex);
        if (written) {
            m_written = Written{batch.file, writtenStamp, std::move(*written)};
            continue;
        }
        logFault("Defaults", "The settings could not be saved: " + written.error().message);
        m_failure = written.error();
        // Tried again with the next write; changes made since win.
        if (m_queued.empty() || m_queued.front().file != batch.file)
            m_queued.push_front(batch);
        else
            m_queued.front().changes.insert(batch.changes.begin(), batch.changes.end());
    }
    std::lock_guard lock(m_mutex);
    m_writing.clear();
}

Result<void> Defaults::flush() {
    std::promise<void> written;
    auto done = written.get_future();
    m_writer->post([&written] { written.set_value(); });
    done.wait();
    std::lock_guard lock(m_mutex);
    auto failure = std::exchange(m_failure, std::nullopt);
    if (failure) return std::unexpected(std::move(*failure));
    return {};
}

Defaults::FileStamp Defaults::stamp(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return FileStamp{true, static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino),
                     static_cast<long long>(info.st_size),
                     static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Called with m_mutex held: what is on its way to the file shows already.
void Defaults::adoptUnwrittenChanges(const std::filesystem::path& file) const {
    for (const auto* batches : {&m_writing, &m_queued})
        for (const auto& batch : *batches)
            if (batch.file == file) applySettingsChanges(m_values, batch.changes);
}

void Defaults::loadIfChanged() const {
    const auto path = file();
    // Taken before reading: a replacement racing the read then shows as a
    // change next time instead of going unnoticed.
    const auto current = stamp(path);
    if (path == m_loadedFile && m_loadedStamp == current) return;
    m_loadedFile = path;
    m_loadedStamp = current;
    {
        // The file as this process's own last write left it needs no reading.
        std::lock_guard lock(m_mutex);
        if (m_written && m_written->file == path && m_written->stamp == current) {
            m_values = std::move(m_written->values);
            m_written.reset();
            adoptUnwrittenChanges(path);
            return;
        }
    }
    m_values = nlohmann::json::object();

    auto bytes = readFile(path);
    if (!bytes) {
        if (bytes.error().code != "file.missing")
            logFault("Defaults", bytes.error().message + " Starting with empty settings.");
    } else if (auto parsed = parseJson(*bytes); !parsed || !parsed->is_object()) {
        logFault("Defaults",
                 "The settings file " + path.filename().string() +
                     " is not a JSON object; it is kept until the next change. Starting with empty "
                     "settings.");
    } else {
        m_values = std::move(*parsed);
    }
    std::lock_guard lock(m_mutex);
    adoptUnwrittenChanges(path);
}

} // namespace morvex
