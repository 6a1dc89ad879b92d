#pragma once

// The page side of this bridge is the design editor runtime
// (resources/design-editor). Script messages in WebKitGTK carry no frame, so
// the bridge cannot tell the main frame's posts from a subframe's: instead it
// installs the runtime with a random `nonce` (one per loaded document) that
// the runtime keeps in its closure and adds to every message as the member
// "nonce"; a message without that exact nonce is not the runtime's and is
// dropped.

#include "canvas/DesignEditorBridge.h"
#include "design/DesignEditorFontStyles.h"
#include "design/DesignEditorMessage.h"
#include "platform/MainQueue.h"
#include "preview/DesignEditorDesktop.h"
#include "preview/PreviewBrowser.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvex {

// The application-side partner of the editor runtime in one live artboard
// view's web view: it installs the runtime once the document has loaded,
// keeps it in step with the item (enabled, composition, edits, activation,
// zoom, play mode), sends editor commands (queued until the page is ready),
// and turns the page's messages into calls of its callbacks. Main thread only.
class PreviewDesignEditorBridge final : public DesignEditorBridge {
  public:
    static constexpr const char* kMessageHandlerName = "morvexDesignEditor";
    static constexpr std::string_view kEmptyEdits = R"({"version":1,"nodes":[],"removed":[]})";
    // How long prepareForLayerImport waits for the page, in checks one sleep apart.
    static constexpr int kReadinessChecks = 150;
    static constexpr std::chrono::milliseconds kReadinessSleep{20};
    static constexpr std::string_view kNotReadyMessage =
        "The HTML frame editor did not become ready within 3 seconds. The frame may still be loading; retry "
        "the "
        "request. No changes were applied.";
    static constexpr std::string_view kNotReadyCode = "Morvex.FrameAgent";

    explicit PreviewDesignEditorBridge(MainQueue& queue);
    ~PreviewDesignEditorBridge() override;
    PreviewDesignEditorBridge(const PreviewDesignEditorBridge&) = delete;
    PreviewDesignEditorBridge& operator=(const PreviewDesignEditorBridge&) = delete;

    // What the page reports, for the view that owns the bridge (the canvas
    // sets the others, on DesignEditorBridge). One that is not set is skipped.
    std::function<void(const std::optional<std::string>& layerID)> onHover;
    std::function<void(const DesignEditorSnapshot&)> onSnapshot;
    std::function<void(bool editing)> onTextEditingChanged;
    // The page's whole document after a content change of an HTML frame.
    std::function<void(const std::string& html)> onCommit;
    // The design edits after a content change of a live composition.
    std::function<void(const std::string& edits)> onEdits;
    // A text for the person: a failed install or page call, a refused move.
    std::function<void(const std::string& message)> onError;
    std::function<void()> onActivate;
    std::function<void(double dx, double dy)> onPan;

    // The item is a loose layer rather than a frame.
    bool isLooseCanvasItem = false;
    // The page edits text in place.
    bool editingText = false;
    // The page reported at least one selected layer.
    bool selection = false;
    // The document the page itself last committed; loading it again is not needed.
    std::optional<std::string> lastCommittedHTML;
    // The item runs interactively; the editor in its page stays disabled.
    bool previewing = false;

    // Points the bridge at a web view, and receives its page's messages;
    // none: the view gave its web view back.
    void attach(const std::shared_ptr<PreviewBrowser>& browser);
    const std::weak_ptr<PreviewBrowser>& webView() const { return m_webView; }
    // The clipboard, image chooser and focus; none leaves those undone.
    void setDesktop(std::shared_ptr<DesignEditorDesktop> desktop) { m_desktop = std::move(desktop); }
    // Where "styles" commands find catalog fonts; the application's own by default.
    void setFontCatalog(fonts::BundledFontCatalog& catalog) { m_fontStyles.setCatalog(catalog); }

    // The owner's one call for the item's editor settings, on every update.
    void configure(bool enabled, bool composition, const std::optional<std::string>& edits, bool active,
                   double zoom) override;
    void setPreviewing(bool on);
    // A new document is about to load: the page and its runtime are gone, and
    // nothing installs and no message counts until documentDidLoad().
    void documentWillLoad();
    void documentDidLoad();
    bool documentLoading() const { return m_documentLoading; }
    // The installed runtime has reported itself since the last install or load.
    bool hasSnapshot() const override { return m_hasSnapshot; }
    bool isEditingText() const override { return editingText; }
    bool active() const { return m_active; }
    double zoom() const { return m_zoom; }
    bool composition() const { return m_composition; }
    const std::optional<std::string>& edits() const { return m_edits; }
    std::size_t pendingCommandCount() const { return m_pendingCommands.size(); }

    // The layer-transfer calls. Each answers on the main loop, never during
    // the call, and not at all once the bridge is gone.
    void exportLayer(const std::string& id, std::function<void(Result<HTMLLayerTransfer>)> done) override;
    void exportCanvasItem(bool frame, std::function<void(Result<HTMLLayerTransfer>)> done) override;
    // `origin`: where the layer's top-left corner lands; `drop`: the pointer,
    // which picks the container; both in the page's viewport CSS pixels.
    void prepareImport(const HTMLLayerTransfer& transfer, CanvasPoint origin, CanvasPoint drop, bool rootOnly,
                       std::function<void(Result<HTMLLayerImport>)> done) override;
    // Answers once the page's editor is ready, installing it (once) if needed;
    // fails after three seconds.
    void prepareForLayerImport(std::function<void(Result<void>)> done) override;
    // Waits for the editor as prepareForLayerImport does, then asks the page.
    void agentRequest(const nlohmann::json& request, std::function<void(Result<std::string>)> done) override;

    // DesignEditorBridge
    bool enabled() const override { return m_enabled; }
    void install(bool force) override;
    const std::string& selectedTool() const override { return m_selectedTool; }
    void setTool(std::string_view tool) override;
    void setActive(bool active, double zoom) override;
    void command(std::string_view action, const StringMap& values) override;
    void restoreHistory(const DesignHistoryState& state) override;
    bool hasSelection() const override { return selection; }

  private:
    struct PendingCommand {
        std::string action;
        StringMap values;
    };
    // The web view last given back, with the nonce its page's runtime holds,
    // so a page that returns (a rejected still preview) is still heard.
    struct PageLink {
        std::weak_ptr<PreviewBrowser> browser;
        std::string nonce;
    };

    std::shared_ptr<PreviewBrowser> readyPage() const;
    void received(const PreviewBrowser* browser, const std::string& json);
    void dispatch(DesignEditorSnapshotMessage message);
    void dispatch(const DesignEditorEvent::Copy& copy);
    void releasePendingCommands();
    void startImageImport(std::string action, StringMap values);
    void importImage(std::function<void(std::function<void(Result<ImportedImage>)>)> import,
                     StringMap values);
    void send(PendingCommand command);
    void sendNow(PendingCommand command);
    void pumpOutbox();
    void waitUntilReady(int wait, int checks, bool installed, std::function<void(Result<void>)> done);
    template <typename Record>
    void callForRecord(Result<std::string> script, std::optional<Record> (*decode)(const nlohmann::json&),
                       std::function<void(Result<Record>)> done);
    void reportError(const std::string& message);
    void finishAgentRequest(int id, Result<std::string> answer);
    void cancelAgentRequests();
    // Runs `script` in the page; one that could not be made, or that fails
    // there, becomes the editor's error.
    void callReportingErrors(PreviewBrowser& browser, Result<std::string> script);

    MainQueue& m_queue;
    std::shared_ptr<DesignEditorDesktop> m_desktop;
    std::weak_ptr<PreviewBrowser> m_webView;
    std::string m_nonce;
    PageLink m_previousPage;

    bool m_composition = false;
    std::optional<std::string> m_edits;
    std::string m_selectedTool = "move";
    std::vector<PendingCommand> m_pendingCommands;
    // Commands on their way into a ready page, in order; the front may wait
    // for the clipboard.
    std::vector<PendingCommand> m_outbox;
    bool m_readingClipboard = false;
    // The front of the outbox sets a catalog font whose files a worker reads.
    bool m_readingFont = false;
    DesignEditorFontStyles m_fontStyles{m_queue, fonts::BundledFontCatalog::shared()};

    bool m_enabled = false;
    bool m_hasSnapshot = false;
    // The rows of the last snapshot that carried them; later ones may leave them out.
    std::shared_ptr<const std::vector<DesignEditorLayer>> m_lastLayers;
    bool m_documentLoading = false;
    bool m_active = false;
    double m_zoom = 1;
    int m_documentGeneration = 0;
    int m_imageImportSequence = 0;

    // Each readiness wait's next check.
    std::map<int, Timer> m_readinessWaits;
    int m_lastReadinessWait = 0;
    // Agent requests under way, by number, with whom to answer.
    std::map<int, std::function<void(Result<std::string>)>> m_agentRequests;
    int m_lastAgentRequest = 0;
    // Asynchronous answers hold this weakly and do nothing once it is gone.
    std::shared_ptr<PreviewDesignEditorBridge*> m_lifetime;
};

} // namespace morvex
