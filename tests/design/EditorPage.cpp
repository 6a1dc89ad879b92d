/*
 * Drives a live web view page for tests: it loads HTML, installs the editor into it, sends scripts
 * and synthetic input, and collects what the page posts back. Every script goes through `call`,
 * which blocks on the main loop until the page answers or time runs out. Posted messages arrive
 * separately through the handler set in `SetUp` and gather in `m_messages`, while `m_waited` marks
 * how far the waits have read. `open` has to come before the calls that talk to the page, since it
 * loads the document and installs the editor.
 */
#include "tests/design/EditorPage.h"

#include "design/DesignEditorCalls.h"
#include "design/DesignEditorRuntime.h"
#include "tests/support/ui/MainLoopWait.h"

namespace morvex::test {

namespace {

// Shared by all fixtures in the process and incremented before use, so the first nonce ends in 1
// and no two tests in one run share one.
int nextEditorPageNonce = 0;

// The page posts a JSON text; the handler hands it on as JSON, a string.
std::optional<nlohmann::json> decodePosted(const std::string& json) {
    // Two parses undo two layers: the text "{\"kind\":\"pan\"}" with its outer quotes first gives
    // a string, then an object. With exceptions off, malformed input gives a discarded value,
    // which fails the type checks and so ends as nullopt.
    auto outer = nlohmann::json::parse(json, nullptr, false);
    if (!outer.is_string()) return std::nullopt;
    auto message = nlohmann::json::parse(outer.get<std::string>(), nullptr, false);
    if (!message.is_object()) return std::nullopt;
    return message;
}

} // namespace

void EditorPageTest::SetUp() {
    WebViewWindowTest::SetUp();
    if (HasFatalFailure()) return;
    m_nonce = "editor-page-test-" + std::to_string(++nextEditorPageNonce);
    // A message without a nonce, or with another page's, is dropped here, so the waits and
    // `takeMessages` see this test's messages alone. The nonce has to be set before `install`,
    // which sends the same value to the page.
    ASSERT_TRUE(view().addMessageHandler("morvexDesignEditor", [this](const std::string& json) {
        auto message = decodePosted(json);
        if (!message) return;
        auto nonce = message->find("nonce");
        if (nonce == message->end() || *nonce != m_nonce) return;
        m_messages.push_back(std::move(*message));
    }));
}

Result<std::string> EditorPageTest::call(const Result<std::string>& script) {
    if (!script) return std::unexpected(script.error());
    // Two failures are kept apart: an empty `answer` means the callback did not run in time, while
    // an error inside it comes from the page and is passed on unchanged.
    auto answer = waitForCallback<Result<std::string>>(
        [&](auto done) { view().callAsyncJavaScript(*script, std::move(done)); });
    if (!answer) return std::unexpected(Error{"The page did not answer in time.", "timeout"});
    return std::move(*answer);
}

bool EditorPageTest::install(const EditorInstall& install) {
    DesignEditorInstallArguments arguments;
    arguments.active = install.active;
    arguments.zoom = install.zoom;
    arguments.previewing = install.previewing;
    arguments.composition = install.composition;
    arguments.edits = install.edits;
    arguments.selectedTool = install.selectedTool;
    arguments.looseCanvasItem = install.looseCanvasItem;
    arguments.managedHistory = install.managedHistory;
    arguments.nonce = m_nonce;
    auto outcome = call(DesignEditorCalls::install(arguments));
    if (!outcome) ADD_FAILURE() << "install failed: " << outcome.error().message;
    return outcome.has_value();
}

bool EditorPageTest::open(const std::string& html, const EditorInstall& editorInstall) {
    // Messages and read position are reset together before the load; otherwise a snapshot left
    // from an earlier page could satisfy the wait at the end.
    m_messages.clear();
    m_waited = 0;
    std::optional<Result<void>> loaded;
    view().setLoadHandler([&](Result<void> outcome) { loaded = std::move(outcome); });
    view().loadHtml(html, "http://localhost/");
    bool finished = runMainLoopUntil([&] { return loaded.has_value(); });
    // The handler writes to the local `loaded` by reference, so it is removed before the function
    // can return, also after a timeout.
    view().setLoadHandler({});
    if (!finished || !*loaded) {
        ADD_FAILURE() << "the page did not load";
        return false;
    }
    if (!install(editorInstall)) return false;
    return waitForSnapshot().has_value();
}

bool EditorPageTest::reinstall(const EditorInstall& editorInstall) {
    return install(editorInstall);
}

Result<nlohmann::json> EditorPageTest::tryEvaluate(const std::string& expression) {
    // The line break before the closing parenthesis keeps an expression that ends in a `//`
    // comment from swallowing it.
    auto answer = call("return (" + expression + "\n);");
    if (!answer) return std::unexpected(answer.error());
    auto value = nlohmann::json::parse(*answer, nullptr, false);
    // An answer that is not JSON text becomes a null value, not an error.
    if (value.is_discarded()) return nlohmann::json();
    return value;
}

nlohmann::json EditorPageTest::evaluate(const std::string& expression) {
    auto value = tryEvaluate(expression);
    if (!value) {
        ADD_FAILURE() << "evaluating `" << expression << "` failed: " << value.error().message;
        return nullptr;
    }
    return std::move(*value);
}

Result<void> EditorPageTest::tryCommand(const std::string& action, const StringMap& values) {
    auto answer = call(DesignEditorCalls::command(action, values));
    if (!answer) return std::unexpected(answer.error());
    return {};
}

void EditorPageTest::command(const std::string& action, const StringMap& values) {
    auto outcome = tryCommand(action, values);
    if (!outcome) ADD_FAILURE() << "command " << action << " failed: " << outcome.error().message;
}

std::vector<nlohmann::json> EditorPageTest::takeMessages() {
    std::vector<nlohmann::json> taken;
    // The read position has to return to 0 with the list, or later messages would be skipped.
    taken.swap(m_messages);
    m_waited = 0;
    return taken;
}

bool EditorPageTest::waitForMessage(const std::function<bool(const nlohmann::json&)>& match,
                                    std::chrono::milliseconds timeout) {
    bool found = false;
    auto scan = [&] {
        // The position moves past rejected messages as well as the matched one. With A, B, C
        // queued, a wait for B leaves it at 2, so a following wait for A does not find the earlier
        // A.
        while (!found && m_waited < m_messages.size())
            found = match(m_messages[m_waited++]);
        return found;
    };
    // Messages already queued are scanned first, so the main loop runs only when none of them
    // matches.
    return scan() || runMainLoopUntil(scan, timeout);
}

std::optional<nlohmann::json> EditorPageTest::waitForSnapshot(std::chrono::milliseconds timeout) {
    if (!waitForMessage(isSnapshot, timeout)) return std::nullopt;
    // A successful scan stops just past its match, hence the minus one. The message is copied and
    // stays in the list for `takeMessages`.
    return m_messages[m_waited - 1];
}

void EditorPageTest::settle() {
    auto answer = call(std::string("return null;"));
    if (!answer) ADD_FAILURE() << "the page did not answer: " << answer.error().message;
}

std::function<bool(const nlohmann::json&)> EditorPageTest::ofKind(const std::string& kind) {
    // `kind` is captured by value because the returned function outlives the argument. A message
    // without the field compares as an empty string.
    return [kind](const nlohmann::json& message) { return message.value("kind", std::string()) == kind; };
}

void EditorPageTest::pointer(const std::string& type, double x, double y, const nlohmann::json& init) {
    // Moves report the primary button as held even without a press before them; a test that wants
    // a hover overrides `buttons` through `init`.
    nlohmann::json fields = {{"bubbles", true},
                             {"cancelable", true},
                             {"composed", true},
                             {"pointerId", 1},
                             {"pointerType", "mouse"},
                             {"isPrimary", true},
                             {"button", 0},
                             {"buttons", type == "pointerdown" || type == "pointermove" ? 1 : 0},
                             {"clientX", x},
                             {"clientY", y}};
    // The default `init` is a null value, which `update` would reject with an exception, hence the
    // check.
    if (init.is_object()) fields.update(init);
    // `elementFromPoint` gives null outside the viewport, for example at x = -30, so such events
    // go to the root element and still bubble to listeners on the document.
    auto outcome = call(DesignEditorCalls::bind("const target = document.elementFromPoint(fields.clientX, "
                                                "fields.clientY) || document.documentElement;\n"
                                                "target.dispatchEvent(new PointerEvent(type, fields));",
                                                {{"type", type}, {"fields", fields}}));
    if (!outcome) ADD_FAILURE() << "dispatching " << type << " failed: " << outcome.error().message;
}

void EditorPageTest::key(const std::string& type, const std::string& key, const nlohmann::json& init) {
    nlohmann::json fields = {{"bubbles", true}, {"cancelable", true}, {"composed", true}, {"key", key}};
    if (init.is_object()) fields.update(init);
    auto outcome = call(DesignEditorCalls::bind("const target = document.activeElement || document.body;\n"
                                                "target.dispatchEvent(new KeyboardEvent(type, fields));",
                                                {{"type", type}, {"fields", fields}}));
    if (!outcome) ADD_FAILURE() << "dispatching " << type << " failed: " << outcome.error().message;
}

} // namespace morvex::test
