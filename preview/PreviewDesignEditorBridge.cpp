/*
 * Links an artboard's web page to the design editor that runs in it. configure and install put the
 * runtime into the page; its posts come in through received, and a snapshot among them marks the
 * page ready and releases waiting commands. Commands pass through send into m_outbox, or into
 * m_pendingCommands while the page is not ready, and pumpOutbox hands them on in order. Layer
 * transfers and agent requests call the page directly and answer by callback. Callbacks that need
 * the bridge reach it through the weak m_lifetime, and nonce, generation and sequence sort out
 * late arrivals.
 */
#include "preview/PreviewDesignEditorBridge.h"

#include "design/DesignEditorCalls.h"
#include "document/DocumentSession.h"
#include "platform/JsonWriter.h"
#include "platform/Uuid.h"

#include <cctype>
#include <cmath>
#include <set>

namespace morvex {
namespace {

// A nonce the page cannot guess: the runtime's posts must carry it.
std::string newPageNonce() {
    return Uuid::random().toString() + Uuid::random().toString();
}

// agentRequest recognizes this error by its code, so another failure with the same code would be
// taken for a missing editor there.
Error bridgeNotReady() {
    return Error{"The page editor is not ready.", "featureUnsupported"};
}

// "Parses as a URL": a scheme, then anything.
bool hasURLScheme(std::string_view text) {
    // The first character must be a letter and the rest of the scheme letters, digits, +, - or a
    // dot: data:image/png passes, while photo.png, :x and 1a:b do not.
    std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

Error bridgeUnreadableAnswer() {
    return Error{"The page editor's answer could not be read.", "coderInvalidValue"};
}

} // namespace

// m_lifetime is a shared pointer to a pointer to this bridge. Callbacks keep a weak copy and lock
// it before they touch the bridge; once the bridge is destroyed the lock fails and they drop out.
PreviewDesignEditorBridge::PreviewDesignEditorBridge(MainQueue& queue)
    : m_queue(queue), m_nonce(newPageNonce()),
      m_lifetime(std::make_shared<PreviewDesignEditorBridge*>(this)) {}

// The web view unregisters the handler when its owner hands it back; a post
// that still reaches the handler finds the bridge gone and does nothing.
PreviewDesignEditorBridge::~PreviewDesignEditorBridge() {
    // The cancellations posted here run after the bridge is gone, which works because they capture
    // the request's callback and nothing of the bridge.
    cancelAgentRequests();
}

void PreviewDesignEditorBridge::attach(const std::shared_ptr<PreviewBrowser>& browser) {
    auto current = m_webView.lock();
    // Attaching the page that is already attached changes nothing, so its nonce and the requests
    // under way survive.
    if (current == browser) return;
    // Requests sent to the page given back will never be answered.
    cancelAgentRequests();
    // A page given back earlier still runs the runtime it was installed with.
    auto previous = m_previousPage.browser.lock();
    // One earlier page is remembered with its nonce. Going from A to B and back gives A its old
    // nonce, which its runtime still posts with; going A, B, C, A gives A a new one, since by then
    // B is the page remembered. This must be read before the next line overwrites m_previousPage.
    std::string nonce = browser && previous == browser ? m_previousPage.nonce : newPageNonce();
    if (current) m_previousPage = {current, m_nonce};
    m_webView = browser;
    m_nonce = std::move(nonce);
    if (!browser) return;
    std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
    // The pointer is only compared, not followed: received uses it to tell whether a post comes
    // from the page that is attached now.
    const PreviewBrowser* source = browser.get();
    browser->registerMessageHandler(kMessageHandlerName, [weak, source](const std::string& json) {
        if (auto self = weak.lock()) (*self)->received(source, json);
    });
}

// ---- Settings, installation and activation

void PreviewDesignEditorBridge::configure(bool enabled, bool composition,
                                          const std::optional<std::string>& edits, bool active, double zoom) {
    // Compares with the old fields, so it must come before they are overwritten. New edits are
    // pushed to the page only when the editor was already enabled and has sent a snapshot;
    // otherwise they travel with the next install.
    bool replaceEdits = enabled && m_enabled && m_hasSnapshot && composition && edits != m_edits;
    m_composition = composition;
    m_edits = edits;
    // A change of composition alone makes no call here; the stored value goes out with the next
    // install.
    bool needsAttention = enabled != m_enabled || active != m_active || zoom != m_zoom || std::isnan(zoom) ||
                          std::isnan(m_zoom);
    m_enabled = enabled;
    m_active = active;
    m_zoom = zoom;
    // Disabling empties both queues, so commands given before it do not run when the editor is
    // enabled again.
    if (!enabled) {
        lastCommittedHTML.reset();
        m_hasSnapshot = false;
        m_lastLayers.reset();
        selection = false;
        m_pendingCommands.clear();
        m_outbox.clear();
    }
    if (replaceEdits) {
        command("replaceEdits", {{"edits", edits.value_or(std::string(kEmptyEdits))}});
    } else if (needsAttention) {
        if (enabled)
            install(false);
        else if (auto browser = m_webView.lock())
            browser->evaluateJavaScript(std::string(DesignEditorCalls::kDestroy), {});
    }
}

void PreviewDesignEditorBridge::setActive(bool active, double zoom) {
    // Handing the bridge's own edits back makes the comparison in configure come out equal, so
    // this can lead to an install but not to a replaceEdits.
    configure(m_enabled, m_composition, m_edits, active, zoom);
}

void PreviewDesignEditorBridge::setPreviewing(bool on) {
    // The flag is kept even when no page is attached; install passes it on later.
    previewing = on;
    if (auto browser = m_webView.lock())
        browser->evaluateJavaScript(DesignEditorCalls::setPreviewing(on), {});
}

void PreviewDesignEditorBridge::documentWillLoad() {
    // Image imports carry the generation they began with, so raising it makes results meant for
    // the old document fall away. Pending commands are kept and wait for a snapshot of the new
    // document.
    ++m_documentGeneration;
    m_documentLoading = true;
    lastCommittedHTML.reset();
    m_hasSnapshot = false;
    m_lastLayers.reset();
    selection = false;
    editingText = false;
    // Late posts of the old page must not count for the new one.
    m_nonce = newPageNonce();
}

void PreviewDesignEditorBridge::documentDidLoad() {
    // Clears the flag that holds back installs and incoming posts, but installs nothing itself;
    // that takes a later call to install.
    m_documentLoading = false;
}

void PreviewDesignEditorBridge::install(bool force) {
    if (!m_enabled || m_documentLoading) return;
    // A waiting command overrides the deferral of an inactive editor, so send has to queue its
    // command before it calls here. force overrides it as well.
    if (!force && defersInactiveInstallation() && !m_active && !m_hasSnapshot && m_pendingCommands.empty())
        return;
    auto browser = m_webView.lock();
    if (!browser || browser->isLoading()) return;
    // From here the page counts as not ready until its runtime sends a snapshot. Commands given in
    // between collect in m_pendingCommands, and dispatch releases them.
    m_hasSnapshot = false;
    m_lastLayers.reset();

    DesignEditorInstallArguments arguments;
    arguments.active = m_active;
    arguments.zoom = m_zoom;
    arguments.previewing = previewing;
    arguments.composition = m_composition;
    arguments.edits = m_edits.value_or("");
    arguments.selectedTool = m_selectedTool;
    arguments.looseCanvasItem = isLooseCanvasItem;
    // The page is told about managed history according to whether this callback is set, so it has
    // to be set before the install.
    arguments.managedHistory = static_cast<bool>(onHistoryTransaction);
    arguments.nonce = m_nonce;
    callReportingErrors(*browser, DesignEditorCalls::install(arguments));
}

void PreviewDesignEditorBridge::setTool(std::string_view tool) {
    // Repeating the current tool sends nothing. A new choice is stored even without a page, and
    // install passes it on.
    if (tool == m_selectedTool) return;
    m_selectedTool = std::string(tool);
    auto browser = m_webView.lock();
    if (!browser) return;
    if (auto script = DesignEditorCalls::setTool(tool)) browser->callAsyncJavaScript(*script, {});
}

void PreviewDesignEditorBridge::reportError(const std::string& message) {
    if (onError) onError(message);
}

// Runs a script whose answer matters only when it is an error. A script that could not be built is
// reported right away, an error from the page later and only if the bridge still exists.
void PreviewDesignEditorBridge::callReportingErrors(PreviewBrowser& browser, Result<std::string> script) {
    if (!script) return reportError(script.error().message);
    std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
    browser.callAsyncJavaScript(*script, [weak](Result<std::string> answer) {
        auto self = weak.lock();
        // A page whose process ended is the preview's failure, which its
        // frame shows; the editor has nothing to reconnect to until it loads.
        if (self && !answer && answer.error().code != PreviewBrowser::kPageGoneCode)
            (*self)->reportError(answer.error().message);
    });
}

// ---- Messages from the page

void PreviewDesignEditorBridge::received(const PreviewBrowser* browser, const std::string& json) {
    // The pointer tells one page from another; the nonce checked further down tells one document
    // from the next in the same page.
    if (!m_enabled || m_documentLoading || browser != m_webView.lock().get()) return;
    // The runtime posts a text; the web view hands over its JSON form.
    if (json.size() > 2 * DesignEditorMessageLimits::kMaximumBytes) return;
    auto body = parseJson(json);
    if (!body || !body->is_string()) return;
    // A message that cannot be decoded with the current nonce is dropped without a report.
    auto message = decodeDesignEditorMessage(body->get_ref<const std::string&>(), m_nonce);
    if (!message) return;
    std::visit(
        [this](auto&& event) {
            using Event = std::decay_t<decltype(event)>;
            if constexpr (std::is_same_v<Event, DesignEditorSnapshotMessage>) {
                dispatch(std::move(event));
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::Activate>) {
                if (onActivate) onActivate();
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::Hover>) {
                if (onHover) onHover(event.id);
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::Pan>) {
                if (onPan) onPan(event.dx, event.dy);
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::CanvasCommand>) {
                if (onCanvasCommand) onCanvasCommand(event.command);
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::DeleteFrame>) {
                if (onDeleteFrame) onDeleteFrame();
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::Copy>) {
                dispatch(event);
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::Paste>) {
                // The clipboard goes into the page only while the person works
                // in this item's editor, not whenever a page script asks.
                if (m_active && !previewing) command("paste", {});
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::HistoryRequest>) {
                if (onHistoryRequest) onHistoryRequest(event.action);
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::HistoryTransaction>) {
                if (onHistoryTransaction) onHistoryTransaction(event.transaction);
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::LayerDragBegin>) {
                if (onLayerDragBegin) onLayerDragBegin();
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::LayerDragPreviewStart>) {
                if (onLayerDragPreviewStart) onLayerDragPreviewStart(event.rect);
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::LayerDragPreviewUpdate>) {
                if (onLayerDragPreviewUpdate) onLayerDragPreviewUpdate(event.rect, event.pointer);
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::LayerDragPreviewEnd>) {
                if (onLayerDragPreviewEnd) onLayerDragPreviewEnd();
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::LayerDrop>) {
                if (onLayerDrop) onLayerDrop(event.payload);
            } else if constexpr (std::is_same_v<Event, DesignEditorEvent::TransferError>) {
                reportError(event.message);
            }
        },
        std::move(*message));
}

// Takes in a snapshot in a set order: the layer rows and state flags first, then the callbacks,
// and last the waiting commands. lastCommittedHTML and m_edits are stored before their callbacks
// run, so a callback that leads back into configure meets the new values.
void PreviewDesignEditorBridge::dispatch(DesignEditorSnapshotMessage message) {
    auto& snapshot = message.snapshot;
    bool missingRows = false;
    // A snapshot may leave out rows that have not changed. They are filled in from the last full
    // list and the flag is cleared, so onSnapshot gets the complete rows whenever a list was kept.
    if (snapshot.layersUnchanged) {
        if (m_lastLayers)
            snapshot.layers = *m_lastLayers;
        else
            missingRows = true;
        snapshot.layersUnchanged = false;
    } else {
        m_lastLayers = std::make_shared<const std::vector<DesignEditorLayer>>(snapshot.layers);
    }
    m_hasSnapshot = true;
    selection = !message.snapshot.selectedIDs.empty();
    bool wasEditing = editingText;
    editingText = message.snapshot.editingText;
    // The callback runs on a change only, not with each snapshot sent while text is being edited.
    if (editingText != wasEditing) {
        if (onTextEditingChanged) onTextEditingChanged(editingText);
        // Typing must reach the page.
        if (editingText && m_desktop)
            if (auto browser = m_webView.lock()) m_desktop->focusWebView(*browser);
    }
    if (message.html) {
        lastCommittedHTML = message.html;
        if (onCommit) onCommit(*message.html);
    }
    if (message.edits) {
        // A later configure with these same edits must not send them back.
        m_edits = message.edits;
        if (onEdits) onEdits(*message.edits);
    }
    if (onSnapshot) onSnapshot(message.snapshot);
    // m_hasSnapshot was set above, so commands that waited for the editor can now pass readyPage.
    releasePendingCommands();
    // Rows this bridge never received cannot be filled in: the page sends them all again.
    if (missingRows) command("refresh", {});
}

void PreviewDesignEditorBridge::dispatch(const DesignEditorEvent::Copy& copy) {
    if (m_desktop) m_desktop->writeDesignLayers(copy.html, copy.text);
}

void PreviewDesignEditorBridge::releasePendingCommands() {
    // The list is moved out first because command can put entries back into m_pendingCommands when
    // the page is not ready. Walking the member itself would then change it under the loop.
    std::vector<PendingCommand> pending = std::move(m_pendingCommands);
    m_pendingCommands.clear();
    for (auto& queued : pending)
        command(queued.action, queued.values);
}

// ---- Commands

std::shared_ptr<PreviewBrowser> PreviewDesignEditorBridge::readyPage() const {
    // Null unless a snapshot has come since the last install and nothing is loading. Having a web
    // view is not enough, as the runtime in it may not have started yet.
    auto browser = m_webView.lock();
    if (!m_hasSnapshot || !browser || browser->isLoading() || m_documentLoading) return nullptr;
    return browser;
}

void PreviewDesignEditorBridge::command(std::string_view action, const StringMap& values) {
    if (!m_enabled) return;
    bool urlImage = action == "image" && values.contains("url");
    // A newer image command makes the result of an older one stale. If a file chooser starts as
    // number 1 and an image URL follows as number 2, the chosen file still carries 1 and is
    // dropped.
    if (action == "chooseImage" || action == "embedImage" || urlImage) ++m_imageImportSequence;
    if (action == "chooseImage" || action == "embedImage" || urlImage) {
        startImageImport(std::string(action), values);
        return;
    }
    send({std::string(action), values});
}

// Settles where an image comes from. A chosen file, an embedded address and a file: URL go through
// importImage, which ends in an image command with the imported source; the rest is sent to the
// page unchanged.
void PreviewDesignEditorBridge::startImageImport(std::string action, StringMap values) {
    if (action == "chooseImage") {
        auto browser = m_webView.lock();
        if (!m_desktop || !browser) return;
        std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
        // Noted before the chooser opens and compared when it returns, since another document or
        // image command may come while it is open.
        int generation = m_documentGeneration;
        int sequence = m_imageImportSequence;
        m_desktop->chooseImageFile(
            *browser, [weak, generation, sequence, values](std::optional<std::filesystem::path> file) {
                auto self = weak.lock();
                if (!self || !file) return;
                PreviewDesignEditorBridge& bridge = **self;
                if (generation != bridge.m_documentGeneration || sequence != bridge.m_imageImportSequence)
                    return;
                bridge.importImage([desktop = bridge.m_desktop,
                                    file = *file](auto done) { desktop->importImageFile(file, done); },
                                   values);
            });
        return;
    }
    const auto url = values.find("url");
    std::string urlText = url == values.end() ? std::string() : url->second;
    // A source without a scheme falls through to the last line: embedImage with photo.png reaches
    // the page as it is, while one with an https address is imported first.
    if (action == "embedImage" && hasURLScheme(urlText)) {
        if (!m_desktop) return;
        importImage([desktop = m_desktop, urlText](auto done) { desktop->importRemoteImage(urlText, done); },
                    std::move(values));
        return;
    }
    // embedImage does not get here with a file: address, since the branch above takes any source
    // that has a scheme.
    if (action == "image" && urlText.starts_with("file:")) {
        auto file = pathFromFileURL(urlText);
        if (!file) {
            reportError(std::string(ImageImport::kUnreadableMessage));
            return;
        }
        if (!m_desktop) return;
        importImage([desktop = m_desktop, file = *file](auto done) { desktop->importImageFile(file, done); },
                    std::move(values));
        return;
    }
    // Any other source goes to the page as it is; the page checks it.
    send({action, std::move(values)});
}

// Imports off the main loop; the result is used only while no newer image
// command, document or disabling came in between.
void PreviewDesignEditorBridge::importImage(
    std::function<void(std::function<void(Result<ImportedImage>)>)> import, StringMap values) {
    std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
    // Taken afresh when the import starts. For a chosen file they equal the values checked just
    // before, so the import is covered from here to its end.
    int generation = m_documentGeneration;
    int sequence = m_imageImportSequence;
    import([weak, generation, sequence, values = std::move(values)](Result<ImportedImage> imported) mutable {
        auto self = weak.lock();
    if (!self) return;
    PreviewDesignEditorBridge& bridge = **self;
    if (generation != bridge.m_documentGeneration || sequence != bridge.m_imageImportSequence ||
        !bridge.m_enabled)
        return;
    if (!imported) {
        bridge.reportError(imported.error().message);
        return;
    }
    // Replaces the source and keeps the command's other values. The result goes to send, not to
    // command: an image with a url would count there as a new image command and start over in
    // startImageImport.
    values["url"] = imported->source;
    bridge.send({"image", std::move(values)});
});
} // namespace morvex

void PreviewDesignEditorBridge::send(PendingCommand command) {
    if (!readyPage()) {
        // Stored before any preparation: the clipboard is read when it is finally sent.
        m_pendingCommands.push_back(std::move(command));
        // install returns without effect while the page is loading. The command then stays queued
        // until a later install brings a snapshot.
        install(false);
        return;
    }
    // Goes through the outbox even when the page is ready, so a command cannot overtake a paste
    // whose clipboard is still being read.
    m_outbox.push_back(std::move(command));
    pumpOutbox();
}

// Sends the outbox in order. A paste waits for the clipboard, and every
// command after it waits too, so the page sees them as they were given.
void PreviewDesignEditorBridge::pumpOutbox() {
    // While a clipboard or font read is under way the loop stays shut, also for calls from send.
    // The read's callback lowers its flag and calls this method again to go on.
    while (!m_outbox.empty() && !m_readingClipboard && !m_readingFont) {
        if (!readyPage()) {
            // The page went away meanwhile: what was on its way waits for the next one, first.
            m_pendingCommands.insert(m_pendingCommands.begin(), std::make_move_iterator(m_outbox.begin()),
                                     std::make_move_iterator(m_outbox.end()));
            m_outbox.clear();
            install(false);
            return;
        }
        PendingCommand& front = m_outbox.front();
        // A paste that carries html or text already goes on as it is. That is also how this same
        // paste gets past the check after the read, so the callback has to set one of the two, if
        // only to an empty text; otherwise the clipboard would be read again and again.
        if (front.action == "paste" && !front.values.contains("html") && !front.values.contains("text") &&
            m_desktop) {
            // Raised before the call, so that an answer arriving during the call would find it set
            // and could lower it for good.
            m_readingClipboard = true;
            std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
            m_desktop->readClipboard([weak](DesignEditorClipboard clipboard) {
                auto self = weak.lock();
                if (!self) return;
                PreviewDesignEditorBridge& bridge = **self;
                bridge.m_readingClipboard = false;
                // Disabling the editor empties the outbox, so there may be no paste left to fill
                // in.
                if (bridge.m_outbox.empty()) return;
                PendingCommand& paste = bridge.m_outbox.front();
                if (clipboard.designLayers)
                    paste.values["html"] = std::move(*clipboard.designLayers);
                else if (clipboard.text)
                    paste.values["text"] = std::move(*clipboard.text);
                else
                    paste.values["text"] = "";
                bridge.pumpOutbox();
            });
            return;
        }
        // A catalog font goes with its CSS; reading that the first time holds
        // the commands after it back too.
        bool fontReady = m_fontStyles.complete(
            front.action, front.values,
            [weak = std::weak_ptr<PreviewDesignEditorBridge*>(m_lifetime)](const StringMap& asked,
                                                                           Result<StringMap> completed) {
                auto self = weak.lock();
                if (!self) return;
                PreviewDesignEditorBridge& bridge = **self;
                bridge.m_readingFont = false;
                // Unless the outbox was emptied meanwhile (the bridge was disabled).
                if (!bridge.m_outbox.empty() && bridge.m_outbox.front().action == "styles" &&
                    bridge.m_outbox.front().values == asked) {
                    if (completed) {
                        // The command stays at the front with its new values and passes through
                        // complete once more when the loop goes on.
                        bridge.m_outbox.front().values = std::move(*completed);
                    } else {
                        // A failed font costs this one command. It is removed and reported, and
                        // the commands behind it go on.
                        bridge.m_outbox.erase(bridge.m_outbox.begin());
                        bridge.reportError(completed.error().message);
                    }
                }
                bridge.pumpOutbox();
            });
        // The command is left at the front of the outbox here; the callback above finds it there
        // by its action and values.
        if (!fontReady) {
            m_readingFont = true;
            return;
        }
        // front refers to the element about to be erased, so the command is moved out first.
        PendingCommand next = std::move(front);
        m_outbox.erase(m_outbox.begin());
        sendNow(std::move(next));
    }
}

void PreviewDesignEditorBridge::sendNow(PendingCommand command) {
    auto browser = readyPage();
    if (!browser) return;
    callReportingErrors(*browser, DesignEditorCalls::command(command.action, command.values));
    // After these actions the web view gets the keyboard focus, so the next keys reach the page.
    // Others, such as styles, leave the focus where it is.
    static const std::set<std::string, std::less<>> focusActions = {
        "select", "parent", "child", "next", "previous", "tool", "editText", "editFirstText"};
    if (m_desktop && focusActions.contains(command.action)) m_desktop->focusWebView(*browser);
}

void PreviewDesignEditorBridge::restoreHistory(const DesignHistoryState& state) {
    // The contents the store writes for this state are the page's own:
    // neither a replaceEdits nor a reload follows them.
    m_edits = state.edits;
    lastCommittedHTML = state.documentHTML;
    auto encoded = writeJson(encode(state));
    if (!encoded) return;
    command("restoreHistory", {{"state", *encoded}});
}

// ---- Page calls for layer transfers

template <typename Record>
void PreviewDesignEditorBridge::callForRecord(Result<std::string> script,
                                              std::optional<Record> (*decode)(const nlohmann::json&),
                                              std::function<void(Result<Record>)> done) {
    // Runs a page script and decodes its answer into a Record. While the bridge exists, a script
    // that could not be built, a failed call and an unreadable answer all reach done as errors.
    // Callers check beforehand that a page is attached, since the call below relies on it.
    auto browser = m_webView.lock();
    std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
    if (!script) {
        // Posted to the queue, so done does not run inside the caller's own call.
        m_queue.post([weak, done, error = script.error()] {
            if (weak.lock()) done(std::unexpected(error));
        });
        return;
    }
    browser->callAsyncJavaScript(*script, [weak, decode, done](Result<std::string> answer) {
        if (!weak.lock()) return;
        if (!answer) {
            done(std::unexpected(answer.error()));
            return;
        }
        // The page answers a JSON text, which the call hands back JSON-encoded.
        auto outer = parseJson(*answer);
        if (!outer || !outer->is_string()) {
            done(std::unexpected(bridgeUnreadableAnswer()));
            return;
        }
        const auto& text = outer->get_ref<const std::string&>();
        // Checked between the two parses, so a text over the limit is not parsed a second time.
        if (text.size() > DesignEditorMessageLimits::kMaximumBytes) {
            done(std::unexpected(bridgeUnreadableAnswer()));
            return;
        }
        // The second of two layers: a record {"a":1} arrives as the string "{\"a\":1}", which the
        // first parse turns into text and this one into an object.
        auto inner = parseJson(text);
        std::optional<Record> record = inner ? decode(*inner) : std::nullopt;
        if (!record) {
            done(std::unexpected(bridgeUnreadableAnswer()));
            return;
        }
        done(std::move(*record));
    });
}

void PreviewDesignEditorBridge::exportLayer(const std::string& id,
                                            std::function<void(Result<HTMLLayerTransfer>)> done) {
    // A layer id means something only to a running editor, so a snapshot is required here, not
    // just a page.
    if (!m_enabled || !m_hasSnapshot || !m_webView.lock()) {
        std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
        m_queue.post([weak, done] {
            if (weak.lock()) done(std::unexpected(bridgeNotReady()));
        });
        return;
    }
    callForRecord<HTMLLayerTransfer>(DesignEditorCalls::exportLayer(id), decodeHTMLLayerTransfer,
                                     std::move(done));
}

void PreviewDesignEditorBridge::exportCanvasItem(bool frame,
                                                 std::function<void(Result<HTMLLayerTransfer>)> done) {
    // Unlike exportLayer, this asks for neither an enabled editor nor a snapshot, just for an
    // attached page.
    if (!m_webView.lock()) {
        std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
        m_queue.post([weak, done] {
            if (weak.lock()) done(std::unexpected(bridgeUnreadableAnswer()));
        });
        return;
    }
    callForRecord<HTMLLayerTransfer>(DesignEditorCalls::exportCanvasItem(frame), decodeHTMLLayerTransfer,
                                     std::move(done));
}

void PreviewDesignEditorBridge::prepareImport(const HTMLLayerTransfer& transfer, CanvasPoint origin,
                                              CanvasPoint drop, bool rootOnly,
                                              std::function<void(Result<HTMLLayerImport>)> done) {
    std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
    auto payload = writeJson(encode(transfer));
    if (!m_webView.lock() || !payload) {
        // The payload is tested first because it holds an error only if encoding failed. When it
        // is fine, the missing page is what led here.
        Error error = payload ? bridgeUnreadableAnswer() : payload.error();
        m_queue.post([weak, done, error] {
            if (weak.lock()) done(std::unexpected(error));
        });
        return;
    }
    callForRecord<HTMLLayerImport>(
        DesignEditorCalls::prepareImport(*payload, origin.x, origin.y, drop.x, drop.y, rootOnly),
        decodeHTMLLayerImport, std::move(done));
}

// Answers once the editor has sent a snapshot, and has waitUntilReady install it if need be.
// agentRequest goes through here as well.
void PreviewDesignEditorBridge::prepareForLayerImport(std::function<void(Result<void>)> done) {
    std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
    if (!m_enabled || !m_webView.lock()) {
        m_queue.post([weak, done] {
            if (weak.lock()) done(std::unexpected(bridgeNotReady()));
        });
        return;
    }
    // Numbers the waits so that several can run side by side. Each keeps its timer in
    // m_readinessWaits under its number, and a repeated check replaces that timer.
    int wait = ++m_lastReadinessWait;
    // The first check runs on a later turn too, so the answer never comes during the call.
    m_readinessWaits[wait] = m_queue.postAfter(std::chrono::milliseconds(0), [weak, wait, done] {
        if (auto self = weak.lock()) (*self)->waitUntilReady(wait, 0, false, done);
    });
}

void PreviewDesignEditorBridge::waitUntilReady(int wait, int checks, bool installed,
                                               std::function<void(Result<void>)> done) {
    auto browser = m_webView.lock();
    if (m_hasSnapshot && browser && !browser->isLoading()) {
        // The entry goes before done runs, so a finished wait leaves no timer behind. done is this
        // call's own copy and outlives the erase.
        m_readinessWaits.erase(wait);
        done({});
        return;
    }
    // force gets past the deferral of inactive editors. The flag keeps this to one install per
    // wait, because another would clear m_hasSnapshot and start the wait for a snapshot over.
    if (!installed && !m_documentLoading && browser && !browser->isLoading()) {
        install(true);
        installed = true;
    }
    std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
    // checks starts at 0, so a limit of 3 means looks at 0, 1 and 2. The last look is followed by
    // one more sleep and then the error, without another look, which makes the longest wait the
    // limit times kReadinessSleep.
    if (checks + 1 >= kReadinessChecks) {
        m_readinessWaits[wait] = m_queue.postAfter(kReadinessSleep, [weak, wait, done] {
            auto self = weak.lock();
            if (!self) return;
            (*self)->m_readinessWaits.erase(wait);
            done(std::unexpected(Error{std::string(kNotReadyMessage), std::string(kNotReadyCode)}));
        });
        return;
    }
    m_readinessWaits[wait] = m_queue.postAfter(kReadinessSleep, [weak, wait, checks, installed, done] {
        if (auto self = weak.lock()) (*self)->waitUntilReady(wait, checks + 1, installed, done);
    });
}

// ---- Agent requests

namespace {

// WebKit reports a thrown Error as "Error: <message>"; the agent reads the
// runtime's own text.
std::string pageExceptionText(std::string_view reported) {
    // "Error: no such node" becomes "no such node", while "TypeError: x" stays whole, since the
    // prefix has to stand at the very start.
    constexpr std::string_view kErrorPrefix = "Error: ";
    if (reported.starts_with(kErrorPrefix)) reported.remove_prefix(kErrorPrefix.size());
    return std::string(reported);
}

Error agentRequestCancelled() {
    return Error{"The frame's page went away before it answered. No changes were applied.", "cancelled"};
}

} // namespace

// Waits for the editor, runs the request in the page and returns its answer as text. The outcomes
// go through finishAgentRequest by id, so whichever comes first is the one the caller gets.
void PreviewDesignEditorBridge::agentRequest(const nlohmann::json& request,
                                             std::function<void(Result<std::string>)> done) {
    int id = ++m_lastAgentRequest;
    // Stored before anything can fail or be cancelled, so that each outcome finds the callback
    // under its id.
    m_agentRequests[id] = std::move(done);
    std::weak_ptr<PreviewDesignEditorBridge*> weak = m_lifetime;
    auto script = DesignEditorCalls::bind(
        "return JSON.stringify(window.__morvexDesignEditor.agentRequest(request));", {{"request", request}});
    if (!script) {
        m_queue.post([weak, id, error = script.error()] {
            if (auto self = weak.lock()) (*self)->finishAgentRequest(id, std::unexpected(error));
        });
        return;
    }
    prepareForLayerImport([weak, id, script = std::move(*script)](Result<void> ready) {
        auto self = weak.lock();
        if (!self) return;
        PreviewDesignEditorBridge& bridge = **self;
        if (!ready) {
            Error error = ready.error();
            // Only the code is swapped for the agent; the message stays. Errors with another code
            // pass through as they are.
            if (error.code == bridgeNotReady().code) error.code = std::string(kNoEditorErrorCode);
            return bridge.finishAgentRequest(id, std::unexpected(std::move(error)));
        }
        // Looked up again because the web view may have closed during the wait.
        auto browser = bridge.m_webView.lock();
        if (!browser) return bridge.finishAgentRequest(id, std::unexpected(agentRequestCancelled()));
        browser->callAsyncJavaScript(script, [weak, id](Result<std::string> answer) {
            auto self = weak.lock();
            if (!self) return;
            PreviewDesignEditorBridge& bridge = **self;
            if (!answer)
                return bridge.finishAgentRequest(
                    id, fail(pageExceptionText(answer.error().message), std::string(kNodeEditErrorCode)));
            // The page answers a JSON text, which the call hands back JSON-encoded.
            if (answer->size() > 2 * DesignEditorMessageLimits::kMaximumBytes)
                return bridge.finishAgentRequest(id, std::unexpected(bridgeUnreadableAnswer()));
            // Takes off the outer JSON layer only. The text inside goes to the caller as the page
            // wrote it, without the second parse that callForRecord makes.
            auto outer = parseJson(*answer);
            if (!outer || !outer->is_string())
                return bridge.finishAgentRequest(id, std::unexpected(bridgeUnreadableAnswer()));
            bridge.finishAgentRequest(id, outer->get<std::string>());
        });
    });
}

// The entry is erased before the callback runs, so a second answer for the same id does nothing
// and the callback may start a new request.
void PreviewDesignEditorBridge::finishAgentRequest(int id, Result<std::string> answer) {
    auto found = m_agentRequests.find(id);
    if (found == m_agentRequests.end()) return;
    auto done = std::move(found->second);
    m_agentRequests.erase(found);
    done(std::move(answer));
}

// Answers every request under way that it was cancelled, from a later turn:
// their page is gone, or the bridge is.
void PreviewDesignEditorBridge::cancelAgentRequests() {
    // Once the map is empty, an answer that still arrives finds no entry, and the cancellation
    // posted below is the one reply the caller gets.
    auto requests = std::move(m_agentRequests);
    m_agentRequests.clear();
    for (auto& [id, done] : requests)
        m_queue.post([done = std::move(done)] { done(std::unexpected(agentRequestCancelled())); });
}

} // namespace morvex
