/*
 * Translates the server ledger to JSON text and back. Encoding builds each record with its
 * processes, then adds the paused addresses. Decoding walks the same structure through JsonFields
 * and hands the first failure up to the caller. The two directions share key names and value
 * types, so a key changed in one must change in the other.
 */
#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"
#include "preview/PreviewServers.h"

#include <limits>

namespace morvex {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

ordered_json recordToJson(const PreviewServers::Record& record) {
    ordered_json processes = ordered_json::array();
    // The order is kept because stopping a server relies on the launcher coming before its
    // descendants.
    for (const auto& process : record.processes)
        processes.push_back(ordered_json{{"pid", process.pid}, {"started", process.started}});
    ordered_json object;
    object["id"] = record.id.toString();
    object["project"] = record.project;
    object["projectPath"] = record.projectPath;
    object["designPath"] = record.designPath;
    object["address"] = record.address;
    object["logPath"] = record.logPath;
    object["processes"] = std::move(processes);
    object["keepRunning"] = record.keepRunning;
    return object;
}

Result<PreviewProcessIdentity> processFromJson(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    auto pid = TRY(fields.optionalInteger("pid"));
    if (!pid) return std::unexpected(fields.invalid("pid", "is missing"));
    // Checked before the narrowing cast, which would turn 4294967297 into pid 1 and so name
    // another process.
    if (*pid < std::numeric_limits<std::int32_t>::min() || *pid > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(fields.invalid("pid", "is out of range"));
    return PreviewProcessIdentity{static_cast<std::int32_t>(*pid), TRY(fields.string("started"))};
}

Result<PreviewServers::Record> recordFromJson(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    PreviewServers::Record record;
    record.id = TRY(fields.uuid("id"));
    record.project = TRY(fields.string("project"));
    record.projectPath = TRY(fields.string("projectPath"));
    record.designPath = TRY(fields.string("designPath"));
    record.address = TRY(fields.string("address"));
    record.logPath = TRY(fields.string("logPath"));
    for (const auto& [process, processPath] : TRY(fields.array("processes")))
        record.processes.push_back(TRY(processFromJson(*process, processPath)));
    auto keepRunning = TRY(fields.optionalBool("keepRunning"));
    // A missing flag is an error rather than false, since false would let the server be stopped
    // when its last user leaves.
    if (!keepRunning) return std::unexpected(fields.invalid("keepRunning", "is missing"));
    record.keepRunning = *keepRunning;
    return record;
}

} // namespace

Result<std::string> encodePreviewServerLedger(const PreviewServers::Ledger& ledger) {
    ordered_json records = ordered_json::array();
    for (const auto& record : ledger.records)
        records.push_back(recordToJson(record));
    ordered_json object;
    object["records"] = std::move(records);
    // The set writes its addresses sorted and without duplicates, so equal ledgers give equal
    // text.
    object["paused"] = ordered_json(ledger.paused);
    return writeJson(object);
}

// All or nothing: the ledger is built locally, so one bad record or process fails the whole read
// and no partial ledger gets out.
Result<PreviewServers::Ledger> decodePreviewServerLedger(std::string_view bytes) {
    auto root = TRY(parseJson(bytes));
    auto fields = TRY(JsonFields::of(root, ""));
    PreviewServers::Ledger ledger;
    for (const auto& [record, path] : TRY(fields.array("records")))
        ledger.records.push_back(TRY(recordFromJson(*record, path)));
    for (auto& address : TRY(fields.stringArray("paused")))
        ledger.paused.insert(std::move(address));
    return ledger;
}

} // namespace morvex
