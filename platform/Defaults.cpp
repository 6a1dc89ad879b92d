#include "platform/Defaults.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"
#include "platform/Logger.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>

namespace morvex {

Defaults::Defaults(std::filesystem::path file) : m_fixedFile(std::move(file)) {}

Defaults& Defaults::shared() {
    static Defaults instance;
    return instance;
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
    if (m_values.is_object())
        if (auto stored = m_values.find(key); stored != m_values.end() && *stored == value) return {};
    nlohmann::json values = m_values;
    values[key] = std::move(value);
    return store(values);
}

Result<void> Defaults::remove(const std::string& key) {
    loadIfChanged();
    if (!m_values.contains(key)) return {};
    nlohmann::json values = m_values;
    values.erase(key);
    return store(values);
}

Defaults::FileStamp Defaults::stamp(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return FileStamp{true, static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino),
                     static_cast<long long>(info.st_size),
                     static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void Defaults::loadIfChanged() const {
    const auto path = file();
    // Taken before reading: a replacement racing the read then shows as a
    // change next time instead of going unnoticed.
    const auto current = stamp(path);
    if (path == m_loadedFile && m_loadedStamp == current) return;
    m_loadedFile = path;
    m_loadedStamp = current;
    m_values = nlohmann::json::object();
    m_damaged = false;

    auto bytes = readFile(path);
    if (!bytes) {
        if (bytes.error().code == "file.missing") return;
        m_damaged = true;
        logFault("Defaults", bytes.error().message + " Starting with empty settings.");
        return;
    }
    auto parsed = parseJson(*bytes);
    if (!parsed || !parsed->is_object()) {
        m_damaged = true;
        logFault("Defaults",
                 "The settings file " + path.filename().string() +
                     " is not a JSON object; it is kept until the next change. Starting with empty "
                     "settings.");
        return;
    }
    m_values = std::move(*parsed);
}

Result<void> Defaults::store(const nlohmann::json& values) {
    const auto path = file();
    auto text = TRY(writeJson(values, {.pretty = true}));
    TRY_VOID(ensureDirectory(path.parent_path()));
    if (m_damaged) {
        auto aside = path;
        aside += ".corrupt";
        if (std::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            return fail("Could not save the settings: the damaged settings file could not be set aside (" +
                            std::system_category().message(error) + "). It is unchanged.",
                        "file.unwritable");
        }
        m_damaged = false;
    }
    TRY_VOID(writeFileAtomically(path, text + "\n"));
    m_values = values;
    m_loadedStamp = stamp(path);
    return {};
}

} // namespace morvex
