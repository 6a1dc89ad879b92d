#pragma once

#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "platform/Defaults.h"
#include "platform/ManualMainQueue.h"
#include "tests/support/DocumentFixtures.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempHome.h"
#include "tests/workspace/client/WorkspaceStandIn.h"
#include "tests/workspace/live/FakeLiveSocket.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceCanvas.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/replica/WorkspaceCRDT.h"
#include "workspace/replica/WorkspaceReplica.h"

#include <algorithm>
#include <chrono>
#include <glib.h>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace morvex::test {

// Two people of the workspace, as presence records name them.
inline const Uuid kAnn = *Uuid::parse("00000000-0000-4000-8000-0000000000A1");
inline const Uuid kBob = *Uuid::parse("00000000-0000-4000-8000-0000000000B2");

// The manual queue, woken into the GLib loop by every post, so a test can
// wait for HTTP answers (served by GLib) and replica results (posted from the
// replica's thread) alike. Posts from other threads wait in an inbox until
// the test runs the queue again, so a test can stop between a replica's
// answer and its handling; they are counted.
class PumpedQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override {
        if (std::this_thread::get_id() != m_mainThread) {
            {
                std::lock_guard lock(m_mutex);
                m_inbox.emplace_back(++m_foreignPosts, std::move(work));
            }
            g_main_context_wakeup(nullptr);
            return;
        }
        m_manual.post(std::move(work));
    }
    Timer postAfter(std::chrono::milliseconds delay, std::function<void()> callback) override {
        return m_manual.postAfter(delay, std::move(callback));
    }
    Timer every(std::chrono::milliseconds interval, std::function<void()> callback) override {
        return m_manual.every(interval, std::move(callback));
    }
    std::chrono::steady_clock::time_point now() const override { return m_manual.now(); }

    // With `takeInbox` off, work posted from other threads keeps waiting.
    void advance(std::chrono::milliseconds duration, bool withInbox = true) {
        if (withInbox) takeInbox();
        m_manual.advance(duration);
    }
    void runPending() {
        takeInbox();
        m_manual.runPending();
    }
    // Runs what is pending, taking from the inbox only the posts made from
    // other threads up to the `last`-th, so a test can act between two.
    void runPendingThrough(int last) {
        takeInbox(last);
        m_manual.runPending();
    }
    int foreignPosts() const {
        std::lock_guard lock(m_mutex);
        return m_foreignPosts;
    }

    // Runs posts and the GLib loop until `done` holds; false when 30 s of
    // real time pass first, so a fault fails the test instead of hanging it.
    // The clock does not move.
    bool runUntil(const std::function<bool()>& done) {
        bool gaveUp = false;
        guint watchdog = g_timeout_add_seconds(
            30,
            [](gpointer flag) {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &gaveUp);
        while (!gaveUp) {
            if (done()) break;
            runPending();
            if (done()) break;
            g_main_context_iteration(nullptr, !hasInbox());
        }
        if (!gaveUp) g_source_remove(watchdog);
        return !gaveUp;
    }

  private:
    bool hasInbox() const {
        std::lock_guard lock(m_mutex);
        return !m_inbox.empty();
    }
    void takeInbox(int last = std::numeric_limits<int>::max()) {
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard lock(m_mutex);
            auto kept = std::stable_partition(m_inbox.begin(), m_inbox.end(),
                                              [&](const auto& post) { return post.first > last; });
            for (auto post = kept; post != m_inbox.end(); ++post)
                taken.push_back(std::move(post->second));
            m_inbox.erase(kept, m_inbox.end());
        }
        for (auto& work : taken)
            m_manual.post(std::move(work));
    }

    ManualMainQueue m_manual;
    std::thread::id m_mainThread = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    // Numbered in the order they were made.
    std::vector<std::pair<int, std::function<void()>>> m_inbox;
    int m_foreignPosts = 0;
};

// One queue for the whole test program, never destroyed: a replica's thread
// may still be building its contexts when a test ends, and it hands its
// result to the queue it was given, so that queue must outlive every test.
// What arrives late finds its owners gone and does nothing.
inline PumpedQueue& sharedQueue() {
    static auto* queue = new PumpedQueue();
    return *queue;
}

// The canvas view as the controller sees it, recording what it was told.
class TestCanvas final : public WorkspaceCanvas {
  public:
    void reload() override { ++reloads; }
    std::optional<WorkspaceInteraction> workspaceInteraction() const override { return interaction; }
    std::optional<WorkspaceInteraction> workspaceEditingInteraction() const override { return interaction; }
    void cancelWorkspaceInteraction(const Uuid& artboardID) override { cancelled.push_back(artboardID); }
    const std::vector<WorkspaceCursor>& workspaceCursors() const override { return cursors; }
    void setWorkspaceCursors(std::vector<WorkspaceCursor> list) override { cursors = std::move(list); }
    const std::vector<WorkspaceSelection>& workspaceSelections() const override { return selections; }
    void setWorkspaceSelections(std::vector<WorkspaceSelection> list) override {
        selections = std::move(list);
    }
    void updateWorkspaceCursors(bool) override { ++cursorUpdates; }
    void setWorkspaceEditOwners(std::map<Uuid, std::string> owners) override {
        editOwners = std::move(owners);
    }
    void applyWorkspacePreviews(const std::map<Uuid, CanvasRect>& map) override { previews = map; }
    bool isDocumentPresented() const override { return presented; }
    bool isWindowActive() const override { return active; }
    bool isPointerInside() const override { return pointerInside; }
    std::set<Uuid> selectedNodeIDs() const override { return selected; }
    CanvasRect visibleCanvasRect() const override { return visible; }
    void stopWorkspaceFollowing() override { ++followingStops; }
    void revealWorkspacePeer(CanvasPoint point, const std::optional<CanvasRect>& viewport,
                             bool animated) override {
        reveals.push_back({point, viewport, animated});
    }

    struct Reveal {
        CanvasPoint point;
        std::optional<CanvasRect> viewport;
        bool animated = false;
    };

    std::optional<WorkspaceInteraction> interaction;
    bool presented = true;
    bool active = true;
    bool pointerInside = true;
    std::set<Uuid> selected;
    CanvasRect visible{0, 0, 800, 600};

    int reloads = 0;
    int cursorUpdates = 0;
    int followingStops = 0;
    std::vector<Uuid> cancelled;
    std::vector<WorkspaceCursor> cursors;
    std::vector<WorkspaceSelection> selections;
    std::map<Uuid, std::string> editOwners;
    std::map<Uuid, CanvasRect> previews;
    std::vector<Reveal> reveals;
};

template <typename T> T valueOrFail(Result<T> result) {
    if (!result) ADD_FAILURE() << result.error().message;
    return std::move(result).value();
}

// The documents of a workspace server, merged for real with the collaboration
// runtime, answering the requests the controller sends.
class DocumentServer {
  public:
    struct Stored {
        std::unique_ptr<WorkspaceCRDT> crdt;
        std::string state;
        std::string title;
        std::int64_t revision = 0;
    };

    // Stores `document` as revision `revision` and answers its state.
    std::string store(const MorvexDocument& document, std::int64_t revision = 1) {
        auto crdt = valueOrFail(WorkspaceCRDT::create(std::nullopt));
        auto result = valueOrFail(crdt->edit(document, ""));
        documents[document.id.toString()] = Stored{std::move(crdt), result.state, document.title, revision};
        return result.state;
    }

    // Another person's change: the update leading from the stored state to
    // `document`, applied on the server as the next revision.
    std::string remoteEdit(const MorvexDocument& document) {
        auto& stored = documents.at(document.id.toString());
        auto peer = valueOrFail(WorkspaceCRDT::create(stored.state));
        auto base = valueOrFail(peer->merge(stored.state));
        auto edited = valueOrFail(peer->edit(document, base.vector));
        apply(stored, edited.update);
        return edited.update;
    }

    // The document the stored state describes now.
    MorvexDocument document(const Uuid& id) {
        auto& stored = documents.at(id.toString());
        auto reader = valueOrFail(WorkspaceCRDT::create(stored.state));
        return valueOrFail(reader->merge(stored.state)).document;
    }

    WorkspaceStandIn::Reply handle(const WorkspaceStandIn::Request& request) {
        if (request.path.starts_with("/assets/")) return {200, "", "application/octet-stream"};
        const std::string prefix = "/documents/";
        if (!request.path.starts_with(prefix)) return {404, R"({"error":"Not found."})"};
        auto id = request.path.substr(prefix.size());
        if (request.method == "PUT") {
            if (failPuts > 0) {
                --failPuts;
                return {503, R"({"error":"The workspace is resting."})"};
            }
            auto body = nlohmann::json::parse(request.body);
            commits.push_back(body);
            auto found = documents.find(id);
            if (found == documents.end())
                found =
                    documents.emplace(id, Stored{valueOrFail(WorkspaceCRDT::create(std::nullopt)), "", "", 0})
                        .first;
            apply(found->second, body.at("update").get<std::string>());
            return reply(found->second, holdPuts);
        }
        auto found = documents.find(id);
        if (found == documents.end()) return {404, R"({"error":"No such canvas."})"};
        return reply(found->second, holdGets);
    }

    WorkspaceStandIn::Reply reply(const Stored& stored, bool held = false) const {
        nlohmann::json envelope = {
            {"state", stored.state}, {"title", stored.title}, {"revision", stored.revision}};
        return {200, envelope.dump(), "application/json", held};
    }

    std::map<std::string, Stored> documents;
    std::vector<nlohmann::json> commits;
    int failPuts = 0;
    bool holdPuts = false;
    bool holdGets = false;

  private:
    void apply(Stored& stored, const std::string& update) {
        auto merged = valueOrFail(stored.crdt->merge(update));
        stored.state = merged.state;
        stored.title = merged.document.title;
        ++stored.revision;
    }
};

// One tab's model, canvas and controller against a stand-in workspace server
// whose live connection the test plays through fake sockets.
class ControllerTest : public ::testing::Test {
  protected:
    ControllerTest()
        : defaults(home.root() / "defaults.json"),
          standIn([this](const WorkspaceStandIn::Request& request) { return server.handle(request); }),
          profile{standIn.origin(), "Team", WorkspaceMember{kMe, "Me", "owner"}},
          hub(queue, defaults, secrets, {},
              WorkspaceHub::Options{
                  [](const std::string&) -> Result<std::string> { return std::string("token"); },
                  std::vector<WorkspaceConnectionProfile>{profile}}) {}

    ~ControllerTest() override {
        model.onChange = nullptr;
        model.onGeometryChange = nullptr;
        model.onSaveStateChange = nullptr;
        if (!controller) return;
        controller->setStopped();
        controller->disconnect();
        // A replica still being built would outlive the test and the program's
        // end: let it arrive and be dropped by the stopped controller.
        (void)settleReplicaThreads();
    }

    // Runs the queue until every job handed to a replica thread has run or
    // been dropped, and then what they posted; false after 30 s. It polls: a
    // job of a dropped replica ends without posting anything, and a job's
    // post may wake the loop just before the job counts as done, so waiting
    // to be woken could sleep through the end.
    [[nodiscard]] bool settleReplicaThreads() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!WorkspaceReplica::threadsIdle()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            queue.runPending();
            g_main_context_iteration(nullptr, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queue.runPending();
        return true;
    }

    // Builds the controller the way a tab does: every model callback reaches
    // changed(); sockets are fake.
    void makeController() {
        controller = WorkspaceDocumentController::create(queue, model, canvas, hub);
        controller->makeLiveSocket =
            [this](const WorkspaceReference&) -> Result<std::unique_ptr<WorkspaceLiveSocket>> {
            sockets.push_back(std::make_shared<FakeSocketProbe>());
            return std::unique_ptr<WorkspaceLiveSocket>(
                std::make_unique<FakeLiveSocket>(queue, sockets.back()));
        };
        auto* self = controller.get();
        model.onChange = [self] { self->changed(); };
        model.onGeometryChange = [self](const Uuid&) { self->changed(); };
        model.onSaveStateChange = [self] { self->changed(); };
    }

    // A canvas stored on the server at revision 1, opened in the tab.
    void openWorkspaceCanvas(std::vector<CanvasNode> items = {story("Hero")}) {
        MorvexDocument document;
        document.id = kDocument;
        document.title = "Plans";
        document.items = std::move(items);
        document.pages = {CanvasPage::initial()};
        auto state = server.store(document);
        model.applyWorkspaceDocument(document, WorkspaceReference{kDocument, profile.origin, 1, state},
                                     false);
    }

    // The tab is open on a workspace canvas whose session is up: replica
    // built, live connection made, and (when `ready`) the first cycle done.
    void startSession(bool ready = true, int liveProtocol = 1) {
        openWorkspaceCanvas();
        makeController();
        ASSERT_TRUE(queue.runUntil([&] { return !sockets.empty(); }));
        if (!ready) return;
        nlohmann::json message = {
            {"type", "ready"}, {"connection", "self"}, {"revision", 1}, {"liveProtocol", liveProtocol}};
        sockets.back()->deliver(message.dump());
        syncNow();
    }

    // Lets the debounce fire and waits for the cycle it starts.
    void syncNow() {
        queue.advance(WorkspaceDocumentController::kSyncDelay);
        ASSERT_TRUE(queue.runUntil([&] { return !controller->busy(); }));
    }

    // Runs one cycle at once, as the heartbeat or the save command do.
    void syncDirectly() {
        bool done = false;
        controller->sync([&] { done = true; });
        ASSERT_TRUE(queue.runUntil([&] { return done; }));
    }

    std::vector<std::string> itemTitles() const { return titles(model.allItems()); }

  public:
    static inline const Uuid kMe = *Uuid::parse("0A000000-0000-4000-8000-00000000000A");
    static inline const Uuid kDocument = *Uuid::parse("D0C00000-0000-4000-8000-0000000000D0");

  protected:
    TempHome home;
    PumpedQueue& queue = sharedQueue();
    Defaults defaults;
    MemorySecretStore secrets;
    DocumentServer server;
    WorkspaceStandIn standIn;
    WorkspaceConnectionProfile profile;
    WorkspaceHub hub;
    CanvasModel model{queue};
    std::shared_ptr<TestCanvas> canvas = std::make_shared<TestCanvas>();
    std::shared_ptr<WorkspaceDocumentController> controller;
    std::vector<std::shared_ptr<FakeSocketProbe>> sockets;
};

} // namespace morvex::test
