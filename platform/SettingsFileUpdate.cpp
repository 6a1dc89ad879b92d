/*
 * Merges a set of changes into a JSON settings file. The current file is read first, a missing,
 * unreadable or unparsable one giving an empty object; the changes go over it, and the whole is
 * written back.
 */
#include "platform/SettingsFileUpdate.h"

#include "platform/AtomicFile.h"
#include "platform/JsonWriter.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace morvex {

void applySettingsChanges(nlohmann::json& values, const SettingsChanges& changes) {
    // An optional that holds JSON null stores null; an empty optional removes the key.
    for (const auto& [key, value] : changes)
        if (value)
            values[key] = *value;
        else
            values.erase(key);
}

Result<nlohmann::json> updateSettingsFile(const std::filesystem::path& file, const SettingsChanges& changes) {
    auto values = nlohmann::json::object();
    bool damaged = false;
    if (auto bytes = readFile(file)) {
        auto parsed = parseJson(*bytes);
        if (parsed && parsed->is_object())
            values = std::move(*parsed);
        else
            damaged = true;
    } else if (bytes.error().code != "file.missing") {
        damaged = true;
    }
    applySettingsChanges(values, changes);
    // Made before the disk is touched, so values that cannot be written out leave the file where
    // it is.
    auto text = TRY(writeJson(values, {.pretty = true}));
    TRY_VOID(ensureDirectory(file.parent_path()));
    if (damaged) {
        auto aside = file;
        aside += ".corrupt";
        // ENOENT is no failure: the damaged file is already gone.
        if (std::rename(file.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            return fail("Could not save the settings: the damaged settings file could not be set aside (" +
                            std::system_category().message(error) + "). It is unchanged.",
                        "file.unwritable");
        }
    }
    TRY_VOID(writeFileAtomically(file, text + "\n"));
    return values;
}

} // namespace morvex
