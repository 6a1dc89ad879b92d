#include "document/CanvasModel.h"
#include "platform/Logger.h"
#include "platform/Sha256.h"

namespace morvex {

namespace {

constexpr std::string_view kModelJournalLog = "edit-journal";

} // namespace

void CanvasModel::keepEditJournal() {
    if (m_keepsJournal) return;
    m_keepsJournal = true;
    startJournal(std::nullopt);
}

void CanvasModel::endEditJournal() {
    m_keepsJournal = false;
    if (m_journal) m_journal->discard();
    m_journal.reset();
}

void CanvasModel::noteFileReloaded(std::string_view bytes) {
    if (m_keepsJournal && m_fileURL) startJournal(EditJournal::FileBase{*m_fileURL, sha256Hex(bytes)});
}

ContentView CanvasModel::contentView() const {
    return {m_title, m_allItems, m_comments, m_pages, m_globals, m_workspace};
}

void CanvasModel::journalChange() {
    if (!m_journal || m_journalRevision == m_revision) return;
    if (!m_journal->record(contentView())) return m_journal.reset();
    m_journalRevision = m_revision;
}

void CanvasModel::startJournal(std::optional<EditJournal::FileBase> file) {
    if (!m_keepsJournal) return;
    if (m_journal) m_journal->discard();
    ++m_journalGeneration;
    m_journal = EditJournal::start(contentRecord(m_title), std::move(file));
    m_journalRevision = m_revision;
}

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
    if (!recovered || !recovered->journal) return startJournal(recovered ? std::nullopt : std::move(file));
    if (m_journal) m_journal->discard();
    ++m_journalGeneration;
    m_journal = std::move(recovered->journal);
    m_journal->resume(contentRecord(m_title));
    m_journalRevision = m_revision;
}

std::function<void(const std::string&)> CanvasModel::journalSavingNote(const std::filesystem::path& target) {
    if (!m_keepsJournal) return nullptr;
    // What the file will hold is what the journal has recorded, frames
    // moved without a commit included.
    journalChange();
    if (!m_journal) return [](const std::string&) {};
    return m_journal->savingNote(target);
}

void CanvasModel::journalSaved(const std::filesystem::path& target, const std::string& digest,
                               std::uint64_t generation, std::size_t entries, bool contentUnchanged) {
    if (!m_keepsJournal || digest.empty()) return;
    EditJournal::FileBase base{target, digest};
    if (m_journal && generation == m_journalGeneration)
        return m_journal->rebaseOnFile(std::move(base), entries);
    // A journal given up starts again here; on the file only when nothing changed since it was written.
    if (!m_journal) startJournal(contentUnchanged ? std::optional(std::move(base)) : std::nullopt);
}

} // namespace morvex
