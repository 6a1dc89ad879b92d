/*
 * Keeps accepted freshness fingerprints on disk as JSON, in one file for each pair of document
 * path and repository root. save() encodes and load() decodes, and both find the file through
 * fileURL(), so they meet only when given the same pair. Errors travel as Result up to these two,
 * which turn them into empty baselines or a log line.
 */
#include "storybook/FreshnessBaselineStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"
#include "platform/Logger.h"
#include "platform/Sha256.h"

namespace morvex::FreshnessBaselineStore {

namespace {

Result<std::map<std::string, std::string>> requiredMap(const JsonFields& fields, std::string_view key) {
    auto map = TRY(fields.optionalStringMap(key));
    // A missing map is an error here, while a map of the wrong form already fails in the line
    // above.
    if (!map) return std::unexpected(fields.invalid(key, "is missing"));
    return std::move(*map);
}

} // namespace

std::optional<std::filesystem::path> fileURL(const std::optional<std::string>& documentPath,
                                             const std::optional<std::string>& repositoryRoot) {
    // The bar keeps the parts distinct: path "/a" alone gives "/a|", root "/a" alone gives "|/a".
    // With neither, or with two empty texts, only the bar is left and there is no file.
    std::string key = documentPath.value_or("") + "|" + repositoryRoot.value_or("");
    if (key.find_first_not_of('|') == std::string::npos) return std::nullopt;
    return AppPaths::applicationSupport() / "freshness" / (sha256Hex(key) + ".json");
}

FreshnessBaselines load(const std::optional<std::string>& documentPath,
                        const std::optional<std::string>& repositoryRoot) {
    auto file = fileURL(documentPath, repositoryRoot);
    if (!file) return FreshnessBaselines::empty();
    auto bytes = readFile(*file);
    // A file that cannot be read gives empty baselines silently; only one that fails to decode is
    // logged.
    if (!bytes) return FreshnessBaselines::empty();
    auto baselines = decode(*bytes);
    if (!baselines) {
        logInfo("freshness", "baselines not read: " + baselines.error().message);
        return FreshnessBaselines::empty();
    }
    return std::move(*baselines);
}

void save(const FreshnessBaselines& baselines, const std::optional<std::string>& documentPath,
          const std::optional<std::string>& repositoryRoot) {
    auto file = fileURL(documentPath, repositoryRoot);
    if (!file) return;
    // The lambda gives the TRY macros a Result to return into, since save() itself returns
    // nothing. The folder must exist before the file is written.
    auto saved = [&]() -> Result<void> {
        TRY_VOID(ensureDirectory(file->parent_path()));
        return writeFileAtomically(*file, TRY(encode(baselines)));
    }();
    if (!saved) logInfo("freshness", "baselines not saved: " + saved.error().message);
}

Result<std::string> encode(const FreshnessBaselines& baselines) {
    nlohmann::json object = {
        {"componentFingerprints", baselines.componentFingerprints},
        {"designPageFingerprints", baselines.designPageFingerprints},
    };
    // The key is left out when there is no fingerprint, and decode() reads its absence back as
    // none.
    if (baselines.catalogFingerprint) object["catalogFingerprint"] = *baselines.catalogFingerprint;
    return writeJson(object);
}

Result<FreshnessBaselines> decode(std::string_view json) {
    auto value = TRY(parseJson(json));
    auto fields = TRY(JsonFields::of(value, ""));
    FreshnessBaselines baselines;
    baselines.catalogFingerprint = TRY(fields.optionalString("catalogFingerprint"));
    baselines.componentFingerprints = TRY(requiredMap(fields, "componentFingerprints"));
    baselines.designPageFingerprints = TRY(requiredMap(fields, "designPageFingerprints"));
    return baselines;
}

} // namespace morvex::FreshnessBaselineStore
