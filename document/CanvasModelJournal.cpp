/*
 * Records a document's edits in a journal, so that they can be brought back later without having
 * been saved. journalChange compares m_revision with m_journalRevision to skip what is already
 * recorded, and a queued task tries again when the journal could not be written. Recovery takes
 * two steps: recoverJournal rebuilds the content, then resumeJournal takes over the journal it
 * returned. m_journalGeneration rises with each journal started or resumed, so a finished save can
 * tell whether it still belongs to the current one.
 */
#include "document/CanvasModel.h"
#include "document/DocumentPaths.h"
#include "platform/Logger.h"
#include "platform/Sha256.h"

namespace morvex {

namespace {

constexpr std::string_view kModelJournalLog = "edit-journal";

} // namespace

// The flag goes up before startJournal, which does nothing without it. A second call returns
// early, since starting again would discard the running journal.
void CanvasModel::keepEditJournal() {
    if (m_keepsJournal) return;
    m_keepsJournal = true;
    startJournal(std::nullopt);
}

// A retry still queued is left to run; it returns at once when it finds no journal.
void CanvasModel::endEditJournal() {
    m_keepsJournal = false;
    if (m_journal) m_journal->discard();
    m_journal.reset();
}

// The old journal's changes were told from the earlier content, so a reload starts a new one, tied
// to the digest of exactly these bytes.
void CanvasModel::noteFileReloaded(std::string_view bytes) {
    if (m_keepsJournal && m_fileURL) startJournal(EditJournal::FileBase{*m_fileURL, sha256Hex(bytes)});
}

ContentView CanvasModel::contentView() const {
    return {m_title, m_allItems, m_comments, m_pages, m_globals, m_workspace};
}

void CanvasModel::journalChange() {
    if (!m_journal || m_journalRevision == m_revision) return;
    // Kept in memory when it cannot be written, and written whole once it can.
    m_journal->record(contentView());
    m_journalRevision = m_revision;
    followJournalWrites();
}

std::optional<Error> CanvasModel::journalFailure() const {
    if (!m_keepsJournal || !m_journal) return std::nullopt;
    return m_journal->writeFailure();
}

std::optional<CanvasModel::DurabilityLoss> CanvasModel::durabilityLoss() const {
    auto failure = journalFailure();
    if (!failure) return std::nullopt;
    bool fileTakesChanges =
        m_fileURL && !m_lastAutosaveError && !m_suppressAutosave && m_fileSync && m_fileSync->acceptsEdits();
    return DurabilityLoss{*failure, fileTakesChanges
                                        ? "Your changes reach the file a moment after each edit; until then "
                                          "they are kept only in this window."
                                        : "Your changes are kept only in this window until Morvex can write "
                                          "them again."};
}

// A journal that is written, or absent, drops the pending retry and resets the delays. Otherwise
// one retry is queued, unless one is already waiting.
void CanvasModel::followJournalWrites() {
    if (!m_journal || m_journal->isWritten()) {
        m_journalRetryTask.cancel();
        m_journalRetry.reset();
        return;
    }
    if (m_journalRetryTask.isActive()) return;
    m_journalRetryTask = m_queue.postAfter(m_journalRetry.next(), [this] {
        if (!m_journal) return;
        // Changes not yet recorded go in with the rest.
        if (m_journalRevision != m_revision)
            m_journal->record(contentView());
        else
            m_journal->restore();
        m_journalRevision = m_revision;
        bool written = m_journal->isWritten();
        followJournalWrites();
        if (written && onSaveStateChange) onSaveStateChange();
    });
}

void CanvasModel::followTabSession() {
    m_followsTabSession = true;
}

// Both paths get the document extension before they are compared, so a file listed without it
// still matches.
void CanvasModel::noteListedInSession(const std::optional<std::filesystem::path>& file) {
    m_listedFile = file ? std::optional(withDocumentExtension(*file)) : std::nullopt;
    if (m_journal && m_fileURL && m_listedFile == withDocumentExtension(*m_fileURL))
        m_journal->releasePrevious();
}

bool CanvasModel::sessionListsFile(const std::filesystem::path& target) const {
    return !m_followsTabSession || m_listedFile == withDocumentExtension(target);
}

// Without `file`, a later recovery starts from the content recorded here instead of the file's.
// The generation rises so that a save begun under the old journal no longer matches.
void CanvasModel::startJournal(std::optional<EditJournal::FileBase> file) {
    if (!m_keepsJournal) return;
    if (m_journal) m_journal->discard();
    ++m_journalGeneration;
    m_journal = EditJournal::start(contentRecord(m_title), std::move(file));
    m_journalRevision = m_revision;
    followJournalWrites();
}

// Starts from the journal's own base, from what fileContent reads, or from `content` itself, then
// applies the deltas in order. When nothing is recovered, a failed read included, `content` stays
// as it was.
std::optional<CanvasModel::JournalRecovery>
CanvasModel::recoverJournal(MorvexDocument& content, const std::optional<EditJournal::FileBase>& file,
                            const std::function<Result<MorvexDocument>()>& fileContent) {
    if (!m_keepsJournal) return std::nullopt;
    auto recovery = EditJournal::recover(content.id, file);
    if (!recovery) return std::nullopt;
    MorvexDocument recovered;
    if (!recovery->fromFile) {
        recovered = std::move(*recovery->base);
    } else if (fileContent) {
        auto read = fileContent();
        if (!read) {
            recovery->journal->discard();
            return std::nullopt;
        }
        recovered = std::move(*read);
    } else {
        recovered = std::move(content);
    }
    JournalRecovery result{std::move(recovery->journal), recovery->fromFile, !recovery->deltas.empty()};
    for (const auto& delta : recovery->deltas) {
        // applyContentDelta changes nothing when it fails, so of five deltas with a bad third one
        // the first two remain. The result then carries no journal, which tells resumeJournal to
        // start afresh.
        if (auto applied = applyContentDelta(recovered, delta); !applied) {
            // What came before is kept; a journal that leads elsewhere from here is not.
            logFault(kModelJournalLog,
                     "A journalled change could not be applied: " + applied.error().message);
            result.journal->discard();
            result.journal.reset();
            break;
        }
    }
    recovered.id = content.id;
    content = std::move(recovered);
    return result;
}

void CanvasModel::resumeJournal(std::optional<JournalRecovery> recovered,
                                std::optional<EditJournal::FileBase> file) {
    if (!m_keepsJournal) return;
    // Content recovered from a journal that broke off may not equal the file, so the new journal
    // gets no file base. With nothing recovered, it gets `file`.
    if (!recovered || !recovered->journal) return startJournal(recovered ? std::nullopt : std::move(file));
    if (m_journal) m_journal->discard();
    ++m_journalGeneration;
    m_journal = std::move(recovered->journal);
    m_journal->resume(contentRecord(m_title));
    m_journalRevision = m_revision;
    followJournalWrites();
}

std::function<void(const std::string&)> CanvasModel::journalSavingNote(const std::filesystem::path& target) {
    if (!m_keepsJournal) return nullptr;
    // What the file will hold is what the journal has recorded, frames
    // moved without a commit included.
    journalChange();
    if (!m_journal) return [](const std::string&) {};
    return m_journal->savingNote(target);
}

// A save begun at generation 4 that ends when the journal is at 5 changes nothing, because
// `entries` was counted in a journal that is gone. An empty digest changes nothing either.
void CanvasModel::journalSaved(const std::filesystem::path& target, const std::string& digest,
                               std::uint64_t generation, std::size_t entries, bool contentUnchanged) {
    if (!m_keepsJournal || digest.empty()) return;
    EditJournal::FileBase base{target, digest};
    if (m_journal && generation == m_journalGeneration) {
        // Until the tab session names the file, the journal that leads to it stays for a kill to find.
        m_journal->rebaseOnFile(std::move(base), entries, !sessionListsFile(target));
        return followJournalWrites();
    }
    // A journal given up starts again here; on the file only when nothing changed since it was written.
    if (!m_journal) startJournal(contentUnchanged ? std::optional(std::move(base)) : std::nullopt);
}

} // namespace morvex
