/*
 * Runs the collaboration script in a JavaScriptCore context and offers its actions as typed
 * methods. create() installs the random source, evaluates the prelude and then the runtime, and
 * sends the first "load". After that edit, patch, merge and undo build a JSON request for call(),
 * which sends it through invoke() and decodes the reply, while stage() uses invoke() alone. The
 * CRDT content lives inside the script context, so each action works on what the earlier ones left
 * there.
 */
#include "workspace/replica/WorkspaceCRDT.h"

#include "document/DocumentCoding.h"
#include "platform/JsonWriter.h"
#include "workspace/replica/WorkspaceRuntimeSource.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <jsc/jsc.h>
#include <sys/random.h>

namespace morvex {
namespace {

constexpr const char* kMissingRuntime = "The collaboration runtime is missing. Please reinstall Morvex.";
constexpr const char* kCannotStart = "Couldn’t start live collaboration.";
constexpr const char* kCannotLoad = "Couldn’t load collaboration: ";
constexpr const char* kCannotRead =
    "Live collaboration couldn’t read this canvas. Your local recovery copy is safe.";
constexpr double kMaximumRandomBytes = 65536;

std::unexpected<Error> collaborationFailure(std::string message) {
    return fail(std::move(message), std::string(kCollaborationErrorCode));
}

// `reason` completes the sentence: "is not an object" gives "The collaboration reply is not an
// object." These failures carry the decoding code, not kCollaborationErrorCode.
std::unexpected<Error> replyFailure(const std::string& reason) {
    return fail("The collaboration reply " + reason + ".", "json.field");
}

// Owns one GObject reference.
template <typename T> struct GObjectRef {
    T* object = nullptr;
    // Takes over the caller's reference without adding one, so pass only a reference the caller
    // owns.
    explicit GObjectRef(T* o = nullptr) : object(o) {}
    ~GObjectRef() {
        if (object) g_object_unref(object);
    }
    // A copy would release the same reference twice.
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    T* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};

// Evaluation results are not used: what matters is the context's exception.
void discard(JSCValue* value) {
    if (value) g_object_unref(value);
}

// Takes ownership of a GLib-allocated text and frees it; null gives an empty string.
std::string takeString(char* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Fills `bytes` from the kernel's secure source. Yjs makes its client ids from
// these bytes, so a failure must never pass as zeros: two peers with one id
// corrupt each other's documents.
bool fillRandom(std::uint8_t* bytes, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        // getrandom may deliver less than asked, so each turn requests only the rest: after 256 of
        // 1,000 bytes the next call asks for 744.
        const ssize_t n = getrandom(bytes + got, length - got, 0);
        if (n < 0) {
            // A signal interrupted the call before it delivered anything, so the same request is
            // repeated.
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// morvexRandom(n): min(n, 65,536) secure random bytes; none for n <= 0.
JSCValue* morvexRandom(double count, gpointer) {
    JSCContext* context = jsc_context_get_current();
    // NaN is tested by name because it is not <= 0 and converting it to an integer is undefined.
    // 2.7 gives 2, 0.5 gives 0 and 70,000 gives 65,536.
    const double clamped =
        std::isnan(count) || count <= 0 ? 0 : std::min(std::floor(count), kMaximumRandomBytes);
    const auto length = static_cast<gsize>(clamped);
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, length);
    // Returned before the data pointer is looked at, so an empty array cannot be mistaken for a
    // failure.
    if (length == 0) return array;
    gsize size = 0;
    auto* data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array, &size));
    if (!data || !fillRandom(data, size)) {
        // The array is not handed over on this path, so it is released here. The script then sees
        // an exception instead of an array with unfilled bytes.
        g_object_unref(array);
        jsc_context_throw(context, "The system’s secure random source failed.");
        return jsc_value_new_undefined(context);
    }
    return array;
}

Result<nlohmann::json> documentValue(const MorvexDocument& document) {
    // Encoding and parsing back gives the request the same JSON form as the document encoder. A
    // document the encoder refuses fails here, before the runtime is called.
    const auto bytes = TRY(encodeMorvexDocument(document, DocumentLayout::compact));
    return parseJson(bytes);
}

// The pointer leads into `object` and is good only while that value lives unchanged. A missing key
// and a value that is not text both give null.
const std::string* stringMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

} // namespace

// Defined here so that the header needs no JavaScriptCore types.
struct WorkspaceCRDT::Context {
    GObjectRef<JSCContext> context;
};

MorvexDocument blankWorkspaceDocument() {
    MorvexDocument document;
    document.formatVersion = 1;
    // Every call draws a new id, so two blank documents do not share one.
    document.id = Uuid::random();
    document.hadPersistentID = true;
    document.pages = {CanvasPage::initial()};
    return document;
}

Result<WorkspaceCRDTResult> decodeWorkspaceCRDTResult(std::string_view replyText) {
    const auto reply = TRY(parseJson(replyText));
    if (!reply.is_object()) return replyFailure("is not an object");
    // All keys are checked before any is read, so the at() calls below cannot throw for a missing
    // key.
    for (const char* key : {"document", "state", "vector", "update", "changes"})
        if (!reply.contains(key)) return replyFailure(std::string("lacks “") + key + "”");
    const auto* state = stringMember(reply, "state");
    const auto* vector = stringMember(reply, "vector");
    const auto* update = stringMember(reply, "update");
    if (!state || !vector || !update) return replyFailure("holds a state, vector or update that is not text");
    const auto& changes = reply.at("changes");
    // nlohmann tells integers from floating-point numbers by how they are written: 3 passes, 3.0
    // fails.
    if (!changes.is_number_integer()) return replyFailure("holds a change count that is not an integer");
    if (!reply.at("document").is_object()) return replyFailure("holds a document that is not an object");
    auto document = TRY(documentFromJson(reply.at("document")));
    // The three texts are copied because the pointers lead into `reply`, which ends with this
    // function.
    return WorkspaceCRDTResult{std::move(document), *state, *vector, *update, changes.get<std::int64_t>()};
}

bool documentsDiffer(const MorvexDocument& a, const MorvexDocument& b) {
    const auto left = encodeMorvexDocument(a, DocumentLayout::compact);
    const auto right = encodeMorvexDocument(b, DocumentLayout::compact);
    // The failure tests come first because a failed result holds no text to compare. A refused
    // document therefore differs even from itself.
    return !left || !right || *left != *right;
}

const Result<std::string>& WorkspaceCRDT::runtimeSource() {
    // A function-local static is initialised once even when threads race to it.
    // It is never destroyed: a replica's thread may still be reading it while
    // the program ends and runs the destructors of its statics.
    static const Result<std::string>* source = new Result<std::string>([]() -> Result<std::string> {
        // Whatever this yields is kept for the whole process, an error as much as the text.
        const auto text = workspaceRuntime::crdt();
        if (text.empty()) return collaborationFailure(kMissingRuntime);
        // With an explicit length, g_utf8_validate also refuses text that contains a NUL byte.
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
            return fail("The collaboration runtime is not UTF-8 text.", "file.unreadable");
        return std::string(text);
    }());
    return *source;
}

Result<std::unique_ptr<WorkspaceCRDT>> WorkspaceCRDT::create(const std::optional<std::string>& state) {
    return create(state, runtimeSource());
}

Result<std::unique_ptr<WorkspaceCRDT>> WorkspaceCRDT::create(const std::optional<std::string>& state,
                                                             const Result<std::string>& runtimeScript) {
    auto context = std::make_unique<Context>();
    // Each context gets a virtual machine of its own, which belongs to this thread.
    context->context.object = jsc_context_new();
    if (!context->context) return collaborationFailure(kCannotStart);
    JSCContext* js = context->context.get();

    {
        // The two nulls are the user data and its destroy function; the callback receives the
        // first as its unused last argument. The function is installed before either script runs,
        // so both can find it.
        GObjectRef<JSCValue> random(jsc_value_new_function(js, "morvexRandom", G_CALLBACK(morvexRandom),
                                                           nullptr, nullptr, JSC_TYPE_VALUE, 1,
                                                           G_TYPE_DOUBLE));
        jsc_context_set_value(js, "morvexRandom", random.get());
    }
    const auto prelude = workspaceRuntime::prelude();
    discard(jsc_context_evaluate_with_source_uri(js, prelude.data(), static_cast<gssize>(prelude.size()),
                                                 "morvex:prelude.js", 1));

    if (!runtimeScript) return std::unexpected(runtimeScript.error());
    // Clears whatever exception the prelude left, so the check below reports only the runtime
    // script's own.
    jsc_context_clear_exception(js);
    discard(jsc_context_evaluate_with_source_uri(
        js, runtimeScript->data(), static_cast<gssize>(runtimeScript->size()), "morvex:crdt.js", 1));
    if (JSCException* exception = jsc_context_get_exception(js))
        return collaborationFailure(kCannotLoad + takeString(jsc_exception_to_string(exception)));

    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<WorkspaceCRDT> crdt(new WorkspaceCRDT(std::move(context)));
    // Sent even without a state, as an empty text. If the runtime refuses the state or its reply
    // cannot be decoded, the new object is destroyed and the caller gets the error.
    TRY_VOID(crdt->call(nlohmann::json{{"action", "load"}, {"state", state.value_or(std::string())}}));
    return crdt;
}

WorkspaceCRDT::WorkspaceCRDT(std::unique_ptr<Context> context) : m_context(std::move(context)) {}

// Defined where Context is complete, which the unique_ptr needs in order to delete it.
WorkspaceCRDT::~WorkspaceCRDT() = default;

Result<WorkspaceCRDTResult> WorkspaceCRDT::edit(const MorvexDocument& document,
                                                const std::string& serverVector) {
    auto value = TRY(documentValue(document));
    return call(nlohmann::json{{"action", "edit"}, {"document", std::move(value)}, {"vector", serverVector}});
}

Result<void> WorkspaceCRDT::stage(const MorvexDocument& document) {
    auto value = TRY(documentValue(document));
    // The reply text is dropped undecoded, but a failure while writing the request or running the
    // script is still returned.
    TRY_VOID(
        invoke(nlohmann::json{{"action", "edit"}, {"document", std::move(value)}, {"output", "changes"}}));
    return {};
}

Result<WorkspaceCRDTResult> WorkspaceCRDT::patch(const MorvexDocument& before, const MorvexDocument& after) {
    // Both documents are encoded before the runtime is called, so a refusal of either leaves the
    // CRDT content as it was.
    auto beforeValue = TRY(documentValue(before));
    auto afterValue = TRY(documentValue(after));
    return call(nlohmann::json{
        {"action", "patch"}, {"before", std::move(beforeValue)}, {"after", std::move(afterValue)}});
}

Result<WorkspaceCRDTResult> WorkspaceCRDT::merge(const std::string& stateOrUpdate) {
    return call(nlohmann::json{{"action", "merge"}, {"state", stateOrUpdate}});
}

Result<WorkspaceCRDTResult> WorkspaceCRDT::undo(bool redo) {
    return call(nlohmann::json{{"action", redo ? "redo" : "undo"}});
}

Result<WorkspaceCRDTResult> WorkspaceCRDT::call(const nlohmann::json& request) {
    const auto reply = TRY(invoke(request));
    // value() throws on anything but an object, hence the test before it. A missing action
    // compares as null and is not "load".
    if (request.is_object() && request.value("action", nlohmann::json()) == "load") {
        const auto* state = stringMember(request, "state");
        // The runtime has already carried out the load, and its failure would have been returned
        // above; only its reply is replaced. The blank result has empty state, vector and update
        // texts and a change count of 0.
        if (!state || state->empty()) {
            WorkspaceCRDTResult blank;
            blank.document = blankWorkspaceDocument();
            return blank;
        }
    }
    return decodeWorkspaceCRDTResult(reply);
}

Result<std::string> WorkspaceCRDT::invoke(const nlohmann::json& request) {
    auto text = TRY(writeJson(request));
    JSCContext* js = m_context->context.get();
    // An exception left from an earlier call would otherwise make the checks below fail this one.
    jsc_context_clear_exception(js);
    GObjectRef<JSCValue> global(jsc_context_get_value(js, "MorvexCRDT"));
    if (!global || !jsc_value_is_object(global.get())) return collaborationFailure(kCannotRead);
    GObjectRef<JSCValue> native(jsc_value_object_get_property(global.get(), "native"));
    if (!native || !jsc_value_is_function(native.get())) return collaborationFailure(kCannotRead);

    // Invalid UTF-8 cannot come out of writeJson; the repair is for a future caller.
    const std::string argument = takeString(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    // The arguments are pairs of type and value, and G_TYPE_NONE ends the list; without it the
    // call would read past its arguments.
    GObjectRef<JSCValue> result(
        jsc_value_function_call(native.get(), G_TYPE_STRING, argument.c_str(), G_TYPE_NONE));
    if (jsc_context_get_exception(js) || !result) return collaborationFailure(kCannotRead);
    // Converting an object to text can run script code and throw, hence the second exception
    // check. A result that is not text is converted too: undefined becomes "undefined", which
    // call() then fails to parse as JSON.
    char* replyText = jsc_value_to_string(result.get());
    if (jsc_context_get_exception(js) || !replyText) {
        // g_free accepts null, so both ways into this branch are covered.
        g_free(replyText);
        return collaborationFailure(kCannotRead);
    }
    return takeString(replyText);
}

} // namespace morvex
