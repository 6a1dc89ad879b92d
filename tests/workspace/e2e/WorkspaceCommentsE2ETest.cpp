// Comment threads on a shared canvas: what one person pins, answers and
// resolves reaches the other person's open canvas through the stand-in
// workspace server of tests/peers (installed by tests/peers/install.sh).
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "platform/Defaults.h"
#include "platform/GLibMainQueue.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempHome.h"
#include "tests/support/WorkspaceServerPeer.h"
#include "workspace/client/WorkspaceHub.h"
#include "workspace/controller/WorkspaceDocumentController.h"
#include "workspace/replica/WorkspaceCRDT.h"

#include <chrono>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>

namespace morvex {
namespace {

// Runs the default main context until the condition holds or two minutes pass, and returns whether
// it held. The condition is checked first, so one that is already true dispatches nothing.
bool runCommentSyncUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The iteration below blocks until some source is ready. This timer wakes it every 20 ms, so
    // the deadline is still checked when nothing else happens.
    guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool reached = done();
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        reached = done();
    }
    g_source_remove(tick);
    return reached;
}

// One queue for the program: a replica's thread may come back after its test ended.
GLibMainQueue& commentSyncQueue() {
    // The queue is allocated once and never destroyed, so a late post still finds it, even while
    // the program exits.
    static GLibMainQueue& queue = *new GLibMainQueue();
    return queue;
}

// One person's machine and open canvas, chained as a document tab chains them.
struct CommentingPerson {
    CommentingPerson(const std::filesystem::path& folder)
        : defaults(folder / "settings.json"), hub(commentSyncQueue(), defaults, secrets),
          model(commentSyncQueue()) {
        // Created in the body because it needs the finished model and hub. The change handler
        // follows, since it uses the controller.
        controller = WorkspaceDocumentController::create(commentSyncQueue(), model, {}, hub);
        model.onChange = [this] { controller->changed(); };
    }
    // The handler captures this, so it is removed before the members it reaches are destroyed.
    ~CommentingPerson() { model.onChange = nullptr; }

    bool connect(const std::string& link) {
        std::optional<Result<void>> result;
        hub.connect(link, "Person", [&](Result<void> done) { result = std::move(done); });
        // False covers both a timeout and a refused connection; the result is only read once it
        // has arrived.
        return runCommentSyncUntil([&] { return result.has_value(); }) && *result;
    }

    Result<void> open(const std::string& origin, const Uuid& id) {
        std::optional<Result<WorkspaceEnvelope>> envelope;
        hub.document(origin, id, std::nullopt,
                     [&](Result<WorkspaceEnvelope> reply) { envelope = std::move(reply); });
        if (!runCommentSyncUntil([&] { return envelope.has_value(); }))
            return fail("The document never came.");
        auto fetched = TRY(std::move(*envelope));
        // The replica is created from the fetched state and then merged with that same state,
        // because merge is what yields the document and the state to store. TRY passes any failure
        // on to the caller.
        auto crdt = TRY(WorkspaceCRDT::create(fetched.state));
        auto loaded = TRY(crdt->merge(fetched.state));
        model.applyWorkspaceDocument(loaded.document,
                                     WorkspaceReference{id, origin, fetched.revision, loaded.state}, false);
        // Called once the model holds the reference, which tells the controller which canvas and
        // server to follow.
        controller->changed();
        return {};
    }

    // The threads as the document file codes them, for exact comparison.
    std::string threads() const {
        // Objects in nlohmann::json keep their keys sorted, so equal threads give equal text.
        auto all = nlohmann::json::array();
        for (const auto& comment : model.comments())
            all.push_back(toJson(comment));
        return all.dump();
    }

    // Members are built in this order and destroyed in reverse. The hub uses defaults and secrets,
    // and the controller uses the hub and the model, so each must come after what it depends on.
    Defaults defaults;
    test::MemorySecretStore secrets;
    WorkspaceHub hub;
    CanvasModel model;
    std::shared_ptr<WorkspaceDocumentController> controller;
};

TEST(WorkspaceCommentsE2ETest, ThreadsPinnedAnsweredAndResolvedReachTheOtherPerson) {
    ASSERT_TRUE(test::WorkspaceServerPeer::isInstalled())
        << "The workspace server peer is not installed: run tests/peers/install.sh";
    test::TempHome home;
    test::WorkspaceServerPeer server;
    ASSERT_TRUE(server.isRunning());

    CommentingPerson ann(home.root() / "ann");
    ASSERT_TRUE(ann.connect(server.setupLink()));
    auto card =
        *ann.model.add(CanvasNode::make("Card", 80, 80, 320, 200, HTMLArtboardContent{"<p>Card</p>"}), false);
    std::optional<bool> saved;
    // Ann's canvas starts out local. Saving it to the workspace is what gives it the reference
    // whose ID Bob opens.
    ann.controller->saveNew("Review board", ann.hub.connections().front(), [&](bool done) { saved = done; });
    ASSERT_TRUE(runCommentSyncUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved) << ann.controller->error().value_or("");
    auto documentID = ann.model.workspaceReference()->id;

    CommentingPerson bob(home.root() / "bob");
    ASSERT_TRUE(bob.connect(server.joinLink("test-invitation")));
    auto opened = bob.open(server.origin(), documentID);
    ASSERT_TRUE(opened) << opened.error().message;
    // From here on no step syncs by hand, so both sides must be connected before the first comment
    // is made.
    ASSERT_TRUE(
        runCommentSyncUntil([&] { return ann.controller->connected() && bob.controller->connected(); }));

    // Ann pins a thread on an element; Bob sees it exactly.
    CanvasComment::Element button{"button", "button", "Buy", "#buy", 10, 20, 80, 32};
    auto thread = ann.model.addComment(card, {50, 30}, "Make this button wider", button);
    ASSERT_TRUE(thread);
    // Ann already holds one thread at this point, so two empty lists cannot satisfy the
    // comparison.
    ASSERT_TRUE(runCommentSyncUntil([&] { return bob.threads() == ann.threads(); })) << bob.threads();
    ASSERT_EQ(bob.model.comments().size(), 1u);
    EXPECT_EQ(bob.model.comments()[0].element->selector, "#buy");

    // Bob answers and resolves it; Ann sees the reply and the status.
    bob.model.reply(*thread, "Done in Card.tsx", "Bob");
    bob.model.resolve(*thread, true);
    // The reply and the status are separate edits and may arrive apart, so the wait asks for both.
    // The empty check comes first because the rest reads element 0.
    ASSERT_TRUE(runCommentSyncUntil([&] {
        return !ann.model.comments().empty() && ann.model.comments()[0].replies.size() == 1 &&
               ann.model.comments()[0].status == CanvasComment::Status::resolved;
    })) << ann.threads();
    EXPECT_EQ(ann.model.comments()[0].replies[0].author, "Bob");

    // A deleted thread leaves both canvases.
    ann.model.deleteComment(*thread);
    ASSERT_TRUE(runCommentSyncUntil([&] { return bob.model.comments().empty(); })) << bob.threads();
    // Errors are checked last, so a failure reported in any earlier sync and not cleared since
    // would show here.
    EXPECT_FALSE(ann.controller->error());
    EXPECT_FALSE(bob.controller->error());
}

} // namespace
} // namespace morvex
