/*
 * Sets up a tab's workspace controller, carries its state to observers and takes a session down
 * again. create() wires two sources of events: the hub's connection changes, which reach changed()
 * by way of the main queue, and the canvas hooks, which mostly end in publishActivity(). Results
 * come back through setters that store a value and then notify, so an observer reads the new one.
 * Session state sits in m_impl, which disconnect() empties for reuse and the destructor abandons.
 * The free functions at the top supply the name and label ordering that people() relies on.
 */
#include "workspace/controller/WorkspaceDocumentController.h"

#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentPortability.h"
#include "workspace/controller/WorkspaceCanvas.h"
#include "workspace/controller/WorkspaceDocumentControllerImpl.h"

#include <algorithm>
#include <cctype>
#include <glib.h>
#include <map>

namespace morvex {

namespace {

// Canonical decomposition, so that texts differing only in how an accent is
// encoded sort together; byte order of UTF-8 is code-point order.
std::string canonical(const std::string& text) {
    gchar* normalized = g_utf8_normalize(text.c_str(), static_cast<gssize>(text.size()), G_NORMALIZE_NFD);
    // GLib returns null for text that is not valid UTF-8; such text is then compared by its raw
    // bytes.
    if (!normalized) return text;
    std::string result(normalized);
    g_free(normalized);
    return result;
}

// Folds first and decomposes afterwards, so a one-code-point "É" and an "e" followed by a
// combining acute accent end up as the same bytes.
std::string caseFolded(std::string_view text) {
    gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
    if (!folded) return std::string(text);
    std::string result = canonical(folded);
    g_free(folded);
    return result;
}

// Accepts ASCII digits only. Bytes of multi-byte UTF-8 characters fall outside the range, so
// splitting a name into runs cannot cut a character in two.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves `index` past the run and returns a view into `text`, which must outlive it. The run is
// empty when `index` is not at a digit, so callers test that first to be sure of advancing.
std::string_view digitRun(std::string_view text, std::size_t& index) {
    auto start = index;
    while (index < text.size() && isDigit(text[index]))
        ++index;
    return text.substr(start, index - start);
}

std::string_view textRun(std::string_view text, std::size_t& index) {
    auto start = index;
    while (index < text.size() && !isDigit(text[index]))
        ++index;
    return text.substr(start, index - start);
}

// Compares two runs of digits by value, whatever their leading zeros.
int compareNumbers(std::string_view a, std::string_view b) {
    // No conversion to an integer, so a run of any length cannot overflow: without leading zeros,
    // the longer run is the larger number. "007" against "12" becomes "7" against "12" and gives
    // -1; "0" and "00" both become empty and are equal.
    auto trim = [](std::string_view digits) {
        auto first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : digits.substr(first);
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string label(const WorkspaceDocumentController::Peer& peer) {
    // An unreported state (none) does not equal false, so it falls through to the branch; only an
    // explicit false gives this label, even when a branch was sent too.
    if (peer.projectConnected == false) return "No project connected";
    if (peer.branch && !peer.branch->empty()) return *peer.branch;
    return "Branch not reported";
}

} // namespace

// Compares run by run, digits by value and text without regard to case. For "Ann 2" and "ann 10"
// the runs "Ann " and "ann " tie, then 2 against 10 gives -1. Different names can return 0, such
// as "Ann 1" and "ann 01", so a caller needing a fixed order must break ties itself.
int compareNamesNaturally(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            if (int order = compareNumbers(digitRun(a, i), digitRun(b, j))) return order;
            continue;
        }
        // At least one side is at text here, so a digit run may meet a text run and is then
        // compared as text. Both indexes advance by at least one byte, which ends the loop.
        auto left = caseFolded(isDigit(a[i]) ? digitRun(a, i) : textRun(a, i));
        auto right = caseFolded(isDigit(b[j]) ? digitRun(b, j) : textRun(b, j));
        if (int order = left.compare(right)) return order < 0 ? -1 : 1;
    }
    // All runs so far were equal, so the name with something left sorts later: "a1" comes before
    // "a1b".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::filesystem::path workspaceSettingsURL(const Uuid& documentID) {
    return DocumentPortability::remoteSettingsURL(documentID);
}

Result<std::string> sortedDocumentBytes(const MorvexDocument& document) {
    return encodeMorvexDocument(document, DocumentLayout::compact);
}

// Keeps the order of the items and any duplicates, so comparing two results also shows pages that
// only changed places.
std::vector<std::string> designPageSources(const std::vector<CanvasNode>& items) {
    std::vector<std::string> sources;
    for (const auto& item : items)
        if (const auto* page = std::get_if<LiveDesignPageContent>(&item.content))
            sources.push_back(page->source);
    return sources;
}

std::string_view WorkspaceDocumentController::panelText(Panel panel) {
    return panel == Panel::save ? "save" : "open";
}

std::optional<WorkspaceDocumentController::Panel>
WorkspaceDocumentController::panelFromText(std::string_view text) {
    if (text == "save") return Panel::save;
    if (text == "open") return Panel::open;
    return std::nullopt;
}

std::shared_ptr<WorkspaceDocumentController>
WorkspaceDocumentController::create(MainQueue& queue, CanvasModel& model,
                                    std::weak_ptr<WorkspaceCanvas> canvas, WorkspaceHub& hub) {
    auto controller =
        std::make_shared<WorkspaceDocumentController>(Passkey{}, queue, model, std::move(canvas), hub);
    // The hooks use weak_from_this(), which is empty until a shared_ptr owns the controller; that
    // is why this cannot happen in the constructor.
    controller->installCanvasHooks();
    // Each delivery goes through the loop, so changed() never runs inside
    // the hub's own update; the first one stands for the list as it is now.
    std::weak_ptr<WorkspaceDocumentController> weak = controller;
    auto deliver = [weak, &queue] {
        queue.post([weak] {
            if (auto self = weak.lock()) self->changed();
        });
    };
    controller->m_impl->profileObserver = hub.connectionsChanged.add(deliver);
    deliver();
    return controller;
}

WorkspaceDocumentController::WorkspaceDocumentController(Passkey, MainQueue& queue, CanvasModel& model,
                                                         std::weak_ptr<WorkspaceCanvas> canvas,
                                                         WorkspaceHub& hub)
    : m_queue(queue), m_model(model), m_canvas(std::move(canvas)), m_hub(hub),
      m_impl(std::make_unique<Impl>()) {
    m_impl->cursorMovedAt = queue.now();
}

WorkspaceDocumentController::~WorkspaceDocumentController() {
    m_impl->scheduled.cancel();
    m_impl->presenceMaintenance.cancel();
    // The flag is shared with the running download, which can still read it after m_impl is gone.
    if (m_impl->assetHydration) *m_impl->assetHydration->cancelled = true;
    // The server should see the connection close; the transport outlives us
    // only for that one turn.
    if (auto live = std::move(m_impl->live)) {
        // With the handlers cleared before the post, nothing the connection reports until it stops
        // can reach the destroyed controller.
        live->onConnectionChange = nullptr;
        live->onMessage = nullptr;
        live->onHeartbeat = nullptr;
        m_queue.post([live] { live->stop(); });
    }
}

void WorkspaceDocumentController::installCanvasHooks() {
    auto canvas = m_canvas.lock();
    if (!canvas) return;
    std::weak_ptr<WorkspaceDocumentController> weak = weak_from_this();
    // The hooks stay on the canvas after the controller is gone, so each holds it weakly and then
    // does nothing.
    canvas->onWorkspaceCursor = [weak](std::optional<CanvasPoint> point) {
        auto self = weak.lock();
        if (!self) return;
        self->m_impl->cursorPoint = point;
        self->m_impl->cursorMovedAt = self->m_queue.now();
        self->publishActivity(false);
    };
    canvas->onWorkspaceInteractionBlocked = [weak](const std::string& name) {
        if (auto self = weak.lock()) self->setInteractionNotice(name + std::string(kInteractionNoticeSuffix));
    };
    canvas->onWorkspaceManualNavigation = [weak] {
        if (auto self = weak.lock()) self->stopFollowing();
    };
    canvas->onWorkspacePresenceChange = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // A gesture in progress means the canvas accepted it, so a notice about an earlier refusal
        // no longer applies.
        if (auto canvas = self->m_canvas.lock(); canvas && canvas->workspaceInteraction())
            self->setInteractionNotice(std::nullopt);
        self->publishActivity(false);
    };
}

WorkspaceDocumentController::Subscription
WorkspaceDocumentController::observe(std::function<void(Published)> observer) {
    return m_observers.add(std::move(observer));
}

void WorkspaceDocumentController::setPanel(std::optional<Panel> panel) {
    m_panel = panel;
    publish(Published::panel);
}

void WorkspaceDocumentController::setBusy(bool busy) {
    m_busy = busy;
    publish(Published::busy);
}

void WorkspaceDocumentController::setConnected(bool connected) {
    m_connected = connected;
    publish(Published::connected);
}

void WorkspaceDocumentController::setPreparing(bool preparing) {
    m_preparing = preparing;
    publish(Published::preparing);
}

void WorkspaceDocumentController::setError(std::optional<std::string> error) {
    m_error = std::move(error);
    publish(Published::error);
}

void WorkspaceDocumentController::setAssetError(std::optional<std::string> error) {
    m_assetError = std::move(error);
    publish(Published::assetError);
}

void WorkspaceDocumentController::setPeers(std::vector<Peer> peers) {
    m_peers = std::move(peers);
    publish(Published::peers);
}

void WorkspaceDocumentController::setFollowingUserID(std::optional<Uuid> userID) {
    m_followingUserID = userID;
    publish(Published::followingUserID);
}

void WorkspaceDocumentController::setLocatableUserIDs(std::set<Uuid> userIDs) {
    m_locatableUserIDs = std::move(userIDs);
    publish(Published::locatableUserIDs);
}

void WorkspaceDocumentController::setInteractionNotice(std::optional<std::string> notice) {
    m_interactionNotice = std::move(notice);
    publish(Published::interactionNotice);
}

void WorkspaceDocumentController::runAfterSave() {
    // Emptied before the call, so the action may set a new afterSave without it being wiped, and a
    // nested call cannot run the same action twice.
    auto action = std::exchange(afterSave, nullptr);
    if (action) action();
}

std::vector<WorkspaceDocumentController::Person>
WorkspaceDocumentController::people(const std::vector<Peer>& peers) {
    std::vector<Person> persons;
    std::map<Uuid, std::size_t> indexOf;
    std::vector<std::vector<std::string>> labels;
    for (const auto& peer : peers) {
        // `labels` runs parallel to `persons`, and the index found here serves both. A person's
        // name comes from the first of their connections in the list.
        auto [found, inserted] = indexOf.emplace(peer.userID, persons.size());
        if (inserted) {
            persons.push_back(Person{peer.userID, peer.name, {}});
            labels.emplace_back();
        }
        labels[found->second].push_back(label(peer));
    }
    for (std::size_t index = 0; index < persons.size(); ++index) {
        auto& branches = labels[index];
        // std::unique removes only neighbours, so the sort must use the same canonical key.
        // Connections on "main", "dev" and "main" give "dev", "main".
        std::stable_sort(branches.begin(), branches.end(), [](const std::string& a, const std::string& b) {
            return canonical(a) < canonical(b);
        });
        branches.erase(std::unique(branches.begin(), branches.end(),
                                   [](const std::string& a, const std::string& b) {
                                       return canonical(a) == canonical(b);
                                   }),
                       branches.end());
        persons[index].branches = std::move(branches);
    }
    // Must follow the loop above, which matches labels to persons by index. The id settles equal
    // names, so the list does not depend on the order of the connections.
    std::stable_sort(persons.begin(), persons.end(), [](const Person& a, const Person& b) {
        if (int order = compareNamesNaturally(a.name, b.name)) return order < 0;
        return a.id.toString() < b.id.toString();
    });
    return persons;
}

void WorkspaceDocumentController::retry() {
    setError(std::nullopt);
    setAssetError(std::nullopt);
    m_impl->updates.requiresSnapshot = true;
    changed();
    // Held strongly, unlike in the hooks: the posted call and the empty completion keep the
    // controller alive even if the tab lets go of it meanwhile.
    auto self = shared_from_this();
    m_queue.post([self] { self->sync([self] {}); });
}

bool WorkspaceDocumentController::isIdle() const {
    const auto& impl = *m_impl;
    // m_busy is not consulted, so a first save running without a session still counts as idle.
    return !m_activeKey && !impl.runtime && !impl.live && !impl.assetHydration && !m_connected &&
           !m_preparing && m_peers.empty();
}

void WorkspaceDocumentController::disconnect() {
    auto& impl = *m_impl;
    impl.scheduled.cancel();
    impl.presenceMaintenance.cancel();
    if (impl.assetHydration) *impl.assetHydration->cancelled = true;
    impl.assetHydration.reset();
    // The session's key goes first: stopping the connection fails a commit
    // still waiting on it at once, and that cycle must find itself stale.
    impl.runtime.reset();
    ++impl.replicaRequest;
    m_activeKey.reset();
    impl.pending.reset();
    // Moving the connection out leaves impl.live empty before stop() runs, so code reached from
    // there finds no connection to use.
    if (auto live = std::move(impl.live)) {
        // The session is over: its loss is not reported back to us.
        live->onConnectionChange = nullptr;
        live->onMessage = nullptr;
        live->onHeartbeat = nullptr;
        live->stop();
    }
    impl.updates.reset();
    impl.remoteActivity.clear();
    impl.settlingPreviews.clear();
    impl.latestAssetDocument.reset();
    impl.lastActivity.reset();
    // The setters below notify at once, and by now activeKey() is empty, so an observer that
    // reacts sees no running session. error() is left alone, so a message set earlier survives the
    // disconnect.
    stopFollowing();
    setLocatableUserIDs({});
    setInteractionNotice(std::nullopt);
    setAssetError(std::nullopt);
    setConnected(false);
    setPreparing(false);
    setPeers({});
    if (auto canvas = m_canvas.lock()) {
        // Read before the list is replaced, so the canvas redraws only if something was showing.
        // The animated form is needed: the other first runs onWorkspacePresenceChange, which would
        // publish activity in the middle of the teardown.
        bool hadCursors = !canvas->workspaceCursors().empty();
        canvas->setWorkspaceCursors({});
        if (hadCursors) canvas->updateWorkspaceCursors(true);
        bool hadSelections = !canvas->workspaceSelections().empty();
        canvas->setWorkspaceSelections({});
        if (hadSelections) canvas->updateWorkspaceCursors(true);
    }
    if (onPresenceChange) onPresenceChange();
}

} // namespace morvex
