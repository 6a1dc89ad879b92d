/*
 * Writes a dirty model's content to its recovery file, either on the calling thread or on a
 * detached worker. Both routes take a ticket from the same turn counter, encode a copy of the
 * document and end in one recording step, which sets the recovery fields and notifies observers.
 * The worker hands its result back through the handoff, so the sync's fields change only on the
 * main queue.
 */
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentFileSync.h"
#include "document/DocumentFileSyncWorkers.h"
#include "document/FrameAssets.h"
#include "platform/AtomicFile.h"
#include "platform/Logger.h"

#include <algorithm>
#include <thread>

namespace morvex {

namespace {

constexpr std::string_view kRecoveryLog = "file-sync";

// A slash in the title would split the name into folders: "a/b" gives "a-b-<uuid>.morvex". The
// random part keeps documents of equal title apart.
std::string recoveryFileName(std::string title) {
    std::replace(title.begin(), title.end(), '/', '-');
    return title + "-" + Uuid::random().toString() + ".morvex";
}

// Any thread: `document` is a copy, its images still to be gathered.
Result<void> writeRecoveryCopy(const std::filesystem::path& target, MorvexDocument document) {
    auto folder = target.parent_path();
    if (auto made = ensureDirectory(folder); !made)
        return fail("The recovery folder could not be made: " + made.error().message);
    // Must precede the encoding, which writes the manifest built here from the items.
    document.frameAssets = FrameAssetHandler::manifest(document.items);
    auto bytes = TRY(encodeMorvexDocument(document, DocumentLayout::pretty));
    TRY_VOID(writeFileAtomically(target, bytes));
    // Copies whose first write was killed leave temporaries no later write replaces.
    removeStaleSaveTemporariesIn(folder);
    return {};
}

} // namespace

std::filesystem::path DocumentFileSync::recoveryTarget() {
    if (!m_recoveryTarget) m_recoveryTarget = recoveryDirectory() / recoveryFileName(m_model.title());
    return *m_recoveryTarget;
}

// Blocks until earlier tickets are written. Workers finish their turn before posting back, so they
// never need the thread waiting here.
void DocumentFileSync::preserveLocalWork() {
    if (!m_model.isDirty()) return;
    auto target = recoveryTarget();
    // Copies already on their way are older: this one is written after them.
    auto written = m_recoveryTurns->inTurn(
        m_recoveryTurns->take(), [&] { return writeRecoveryCopy(target, m_model.collaborationDocument()); });
    recordRecoveryCopy(target, written, m_recoveryGeneration);
}

void DocumentFileSync::preserveLocalWorkLater(std::function<void(DocumentFileSync&)> then) {
    if (!m_model.isDirty()) {
        if (then) then(*this);
        return;
    }
    auto target = recoveryTarget();
    ++m_recoveryWritesInFlight;
    // The captures are evaluated on the calling thread, so ticket order follows call order and
    // later edits stay out of this copy.
    std::thread([handoff = m_handoff, turns = m_recoveryTurns, ticket = m_recoveryTurns->take(), target,
                 document = m_model.collaborationDocument(), generation = m_recoveryGeneration,
                 then = std::move(then)]() mutable {
        auto written = turns->inTurn(ticket, [&] { return writeRecoveryCopy(target, std::move(document)); });
        Handoff::post(handoff, [target, written = std::move(written), generation,
                                then = std::move(then)](DocumentFileSync& sync) {
            --sync.m_recoveryWritesInFlight;
            // Recorded before `then` runs, so `then` sees the outcome; it runs even when the
            // generation is outdated.
            sync.recordRecoveryCopy(target, written, generation);
            if (then) then(sync);
        });
    }).detach();
}

void DocumentFileSync::recordRecoveryCopy(const std::filesystem::path& target, const Result<void>& written,
                                          std::uint64_t generation) {
    if (generation != m_recoveryGeneration) return;
    // A failure leaves the URL of an earlier copy in place.
    if (!written) {
        logFault(kRecoveryLog, "The recovery copy could not be written: " + written.error().message);
        m_recoveryError = true;
    } else {
        m_recoveryURL = target;
        m_recoveryError = false;
    }
    m_observers.notify();
}

} // namespace morvex
