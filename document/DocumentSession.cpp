/*
 * Writes the set of open tabs as JSON text and reads it back. Encoding builds one ordered object
 * from the session and its tabs; decoding walks the same field names and stops at the first field
 * that fails, so one bad tab rejects the whole session. The two directions share their names only
 * by spelling, and a change to one needs the same change in the other. File locations pass through
 * a pair of helpers that convert between paths and file URLs.
 */
#include "document/DocumentSession.h"

#include "document/DocumentCoding.h"
#include "document/ReferenceCoding.h"
#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"

#include <glib.h>
#include <memory>

namespace morvex {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Strings allocated by GLib must be released with `g_free`, not `delete`. The alias below hides
// GLib's own `GString` type within this namespace.
struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GString = std::unique_ptr<gchar, GFreeDeleter>;

ordered_json tabToJson(const DocumentSession::Tab& tab) {
    ordered_json object;
    object["document"] = ordered_json(toJson(tab.document));
    // Optional values that are not set leave their key out instead of writing null.
    if (tab.fileURL) object["fileURL"] = fileURLText(*tab.fileURL);
    if (tab.workspaceReference) object["workspaceReference"] = ordered_json(toJson(*tab.workspaceReference));
    if (tab.cloudReference) object["cloudReference"] = ordered_json(toJson(*tab.cloudReference));
    object["isDirty"] = tab.isDirty;
    object["groupID"] = tab.groupID.toString();
    object["isVisible"] = tab.isVisible;
    if (tab.tabID) object["tabID"] = tab.tabID->toString();
    if (tab.selectedPageID) object["selectedPageID"] = tab.selectedPageID->toString();
    return object;
}

// A missing flag is an error and not false; otherwise a tab with unsaved changes could come back
// marked as saved.
Result<bool> requiredBool(const JsonFields& fields, std::string_view key) {
    auto value = TRY(fields.optionalBool(key));
    if (!value) return std::unexpected(fields.invalid(key, "is missing"));
    return *value;
}

Result<DocumentSession::Tab> tabFromJson(const json& value, const std::string& path) {
    auto fields = TRY(JsonFields::of(value, path));
    DocumentSession::Tab tab;
    const auto* document = fields.find("document");
    if (!document) return std::unexpected(fields.invalid("document", "is missing"));
    auto decoded = documentFromJson(*document);
    // `documentFromJson` is not given the field's path, so the path is put in front of its message
    // here to show which tab failed.
    if (!decoded)
        return std::unexpected(
            Error{fields.pathOf("document") + ": " + decoded.error().message, "json.field"});
    tab.document = std::move(*decoded);
    if (auto url = TRY(fields.optionalString("fileURL"))) {
        tab.fileURL = pathFromFileURL(*url);
        // Text that is no file URL fails the tab, as dropping it would make a saved document look
        // as if it had no file.
        if (!tab.fileURL) return std::unexpected(fields.invalid("fileURL", "must be a file URL"));
    }
    if (const auto* reference = fields.find("workspaceReference"))
        tab.workspaceReference =
            TRY(workspaceReferenceFromJson(*reference, fields.pathOf("workspaceReference")));
    if (const auto* reference = fields.find("cloudReference"))
        tab.cloudReference = TRY(cloudReferenceFromJson(*reference, fields.pathOf("cloudReference")));
    tab.isDirty = TRY(requiredBool(fields, "isDirty"));
    tab.groupID = TRY(fields.uuid("groupID"));
    tab.isVisible = TRY(requiredBool(fields, "isVisible"));
    tab.tabID = TRY(fields.optionalUuid("tabID"));
    tab.selectedPageID = TRY(fields.optionalUuid("selectedPageID"));
    return tab;
}

} // namespace

std::string fileURLText(const std::filesystem::path& path) {
    // GLib escapes what a URL cannot hold, such as a space as "%20", and returns null on failure.
    GString uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    // Only a relative path has no URL; every session path is absolute.
    return uri ? std::string(uri.get()) : std::string();
}

std::optional<std::filesystem::path> pathFromFileURL(std::string_view text) {
    // A string view need not end in a null byte, which the C function requires, hence the copy.
    std::string owned(text);
    GString path(g_filename_from_uri(owned.c_str(), nullptr, nullptr));
    if (!path) return std::nullopt;
    return std::filesystem::path(path.get());
}

Result<std::string> encodeDocumentSession(const DocumentSession& session) {
    ordered_json tabs = ordered_json::array();
    for (const auto& tab : session.tabs)
        tabs.push_back(tabToJson(tab));
    ordered_json object;
    object["tabs"] = std::move(tabs);
    if (session.activeDocumentID) object["activeDocumentID"] = session.activeDocumentID->toString();
    if (session.activeTabID) object["activeTabID"] = session.activeTabID->toString();
    // No list and an empty list are different states: the first writes no key, the second an empty
    // array.
    if (session.homeGroups) {
        ordered_json groups = ordered_json::array();
        for (const auto& group : *session.homeGroups)
            groups.push_back(group.toString());
        object["homeGroups"] = std::move(groups);
    }
    object["capturedAt"] = session.capturedAt.secondsSinceReferenceDate;
    auto text = writeJson(object);
    if (!text) return fail("The tab session couldn’t be written: " + text.error().message, text.error().code);
    return text;
}

Result<DocumentSession> decodeDocumentSession(std::string_view bytes) {
    auto parsed = parseJson(bytes);
    if (!parsed)
        return fail("The tab session couldn’t be read: " + parsed.error().message, "session.unreadable");
    // The lambda gives `TRY` somewhere to return to, so that every field error passes through one
    // place below and gets the same prefix and code.
    auto decode = [&]() -> Result<DocumentSession> {
        auto fields = TRY(JsonFields::of(*parsed, ""));
        DocumentSession session;
        for (const auto& [tab, tabPath] : TRY(fields.array("tabs")))
            session.tabs.push_back(TRY(tabFromJson(*tab, tabPath)));
        session.activeDocumentID = TRY(fields.optionalUuid("activeDocumentID"));
        session.activeTabID = TRY(fields.optionalUuid("activeTabID"));
        if (auto groups = TRY(fields.optionalArray("homeGroups"))) {
            // Created before the loop, so an empty array is read as an empty list and not as no
            // list.
            session.homeGroups.emplace();
            for (const auto& [group, groupPath] : *groups) {
                // The type is checked first because `get` throws on a value that is not a string;
                // such an entry ends in the same error as a malformed id.
                auto id = group->is_string() ? Uuid::parse(group->get<std::string>()) : std::nullopt;
                if (!id) return fail("“" + groupPath + "” must be a UUID.", "json.field");
                session.homeGroups->push_back(*id);
            }
        }
        session.capturedAt = TRY(fields.date("capturedAt"));
        return session;
    };
    auto session = decode();
    // The message keeps the detail, but the inner code, such as "json.field", is replaced, so
    // callers see one code for unparsable text and bad fields alike.
    if (!session)
        return fail("The tab session couldn’t be read: " + session.error().message, "session.unreadable");
    return session;
}

} // namespace morvex
