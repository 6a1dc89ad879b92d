#include "document/CanvasFileError.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentOpening.h"
#include "document/DocumentPaths.h"
#include "document/DocumentPortability.h"
#include "document/FrameAssets.h"
#include "document/GeometryMemory.h"
#include "document/RecordRanges.h"
#include "platform/AtomicFile.h"
#include "platform/DestroyedAside.h"
#include "platform/Logger.h"
#include "platform/Sha256.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace morvex {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileLog = "document-file";

bool isDesignPage(const CanvasNode& item) {
    return std::holds_alternative<LiveDesignPageContent>(item.content);
}

} // namespace

Result<void> CanvasModel::prepareToOpen() {
    settleBackgroundSave();
    if (m_restoreReading) {
        // The file was never read, so only a recovery copy may keep the work.
        if (m_isDirty) fileSync().preserveLocalWork();
        if (m_isDirty && fileSync().recoveryError())
            return std::unexpected(makeError(CanvasFileError::recoveryUnavailable));
        m_restoreReading.reset();
        return {};
    }
    if (fileSync().acceptsEdits()) TRY_VOID(flushAutosaveForClose());
    if (m_isDirty && fileSync().isPaused()) {
        fileSync().preserveLocalWork();
        if (fileSync().recoveryError())
            return std::unexpected(makeError(CanvasFileError::recoveryUnavailable));
    }
    return {};
}

Result<void> CanvasModel::open(const fs::path& url) {
    TRY_VOID(prepareToOpen());
    return open(url, TRY(readDocumentFile(url)));
}

DocumentFileSync::KnownBytes CanvasModel::heldFileBytes(const fs::path& url) {
    if (!m_fileURL || standardizedPath(*m_fileURL) != standardizedPath(url)) return nullptr;
    if (m_isDirty || m_restoreReading || isSaving() || m_workspaceReference || m_cloudReference)
        return nullptr;
    auto& sync = fileSync();
    if (!sync.acceptsEdits() || !sync.watches(url)) return nullptr;
    const auto& bytes = sync.knownBytes();
    return bytes && !bytes->empty() ? bytes : nullptr;
}

void CanvasModel::readForOpening(const fs::path& url, DocumentOpening::Done read) {
    // An agent opens the file a tab holds again and again to be sure of what
    // it works on: when the file is still what the tab holds, decoding it and
    // laying the page out anew would change nothing.
    DocumentOpening::Decode decode = decodeDocumentFile;
    if (auto held = heldFileBytes(url)) {
        decode = [held](const fs::path& url,
                        DocumentFileSync::KnownBytes bytes) -> Result<DocumentFileContent> {
            if (*bytes != *held) return decodeDocumentFile(url, std::move(bytes));
            removeStaleSaveTemporaries(url);
            return DocumentFileContent{
                .bytes = held, .document = std::nullopt, .digest = {}, .alreadyHeld = true};
        };
    }
    m_opening = DocumentOpening::start(
        m_queue, url,
        [this, url, revision = m_revision,
         read = std::move(read)](Result<DocumentFileContent> content) mutable {
            // The reading ends here; the model is still the one it was started on,
            // since dropping the model cancels it.
            m_opening.reset();
            // The tab changed while the file was read: it no longer holds what the
            // file says, so the file is read again and decoded this time.
            if (content && content->alreadyHeld &&
                (m_revision != revision || heldFileBytes(url) != content->bytes))
                return readForOpening(url, std::move(read));
            read(std::move(content));
        },
        std::move(decode));
}

void CanvasModel::cancelOpening() {
    m_opening.reset();
}

Result<void> CanvasModel::open(const fs::path& url, DocumentFileContent content) {
    // Work done since the reading began is written or kept first, as before any open.
    TRY_VOID(prepareToOpen());
    if (content.alreadyHeld) {
        // Its content stands as it is; only the file is taken again.
        fileSync().start(url, std::move(content.bytes));
        return {};
    }
    if (!content.document) {
        // The file stands for itself as an empty canvas until the conflict is
        // resolved on disk, when the sync reloads it.
        cancelAutosave();
        fileSync().stop();
        noteMutation();
        m_documentID = Uuid::random();
        m_title = fileStem(url);
        m_allItems.clear();
        restorePages({CanvasPage::initial()});
        m_comments.clear();
        m_globals.clear();
        m_workspace.reset();
        m_pendingStorySizes.clear();
        m_fileURL = url;
        m_workspaceReference.reset();
        m_cloudReference.reset();
        m_isDirty = false;
        m_lastAutosaveError.reset();
        fileSync().start(url, std::move(content.bytes));
        fileSync().pause(DocumentFileSync::State::conflict);
        startJournal(std::nullopt);
        if (onChange) onChange();
        return {};
    }

    auto& document = *content.document;
    m_workspaceReference.reset();
    m_cloudReference.reset();
    bool hadPersistentID = document.hadPersistentID;
    // Writing it would drop what this build does not know of it.
    bool newerFormat = document.formatVersion > kDocumentFormatVersion;
    auto local = DocumentPortability::local(std::move(document), url);
    std::optional<EditJournal::FileBase> fileBase;
    if (m_keepsJournal) fileBase = EditJournal::FileBase{url, content.digest};
    // Edits a killed process acknowledged on this document come back with it.
    auto recovered = newerFormat ? std::nullopt : recoverJournal(local, fileBase, nullptr);
    // The owners hear of the new content once, when it stands for its file.
    replaceContent(std::move(local));
    m_fileURL = url;
    fileSync().start(url, std::move(content.bytes));
    if (newerFormat) fileSync().holdNewerFormat();
    bool recoveredJournal = recovered.has_value();
    bool recoveredElsewhere = recovered && !recovered->onFile;
    bool recoveredChanges = recovered && recovered->changed;
    resumeJournal(std::move(recovered), fileBase);
    if (recoveredElsewhere) {
        // The file changed since: the recovered work stands against it as any unsaved work would.
        m_isDirty = true;
        fileSync().pause(DocumentFileSync::State::localChanges);
    } else if (recoveredChanges) {
        m_isDirty = true;
        scheduleAutosave();
    }
    // A recovered journal is never behind the frames kept for the file.
    if (!recoveredJournal) restoreGeometrySnapshotIfCurrent(url);
    if (!hadPersistentID && !newerFormat) {
        // The id just made must be the one found at the next open.
        if (auto saved = save(); !saved)
            logFault(kFileLog, "A new document id could not be stored: " + saved.error().message);
    } else if (!recoveredJournal && !newerFormat) {
        noteOpenedAsWritten(url, content.digest);
    }
    if (onChange) onChange();
    return {};
}

Result<fs::path> CanvasModel::save(const std::optional<fs::path>& destination) {
    if (!destination && !m_fileURL) return std::unexpected(makeError(CanvasFileError::needsDestination));
    if (m_restoreReading) return std::unexpected(makeError(CanvasFileError::stillReading));
    // This write has the newest content; one still on the worker must land first.
    m_saveAgain = false;
    settleBackgroundSave();
    auto target = withDocumentExtension(destination ? *destination : *m_fileURL);

    // A clean model may be reloaded here, and is then saved as reloaded.
    TRY_VOID(fileSync().requireUnchangedFile(target, true));
    TRY_VOID(materializeDesignPagesBeside(target));

    auto bytes = TRY(DocumentSaveWorker::fileBytes(fileRecord(target), target));

    TRY_VOID(fileSync().requireUnchangedFile(target, false));
    // Noted before the write: whichever file a kill leaves, the journal knows it.
    std::string digest;
    std::size_t journalEntries = 0;
    if (auto note = journalSavingNote(target)) {
        digest = sha256Hex(bytes);
        journalEntries = m_journal ? m_journal->entryCount() : 0;
        note(digest);
    }
    TRY_VOID(writeFileAtomically(target, bytes));
    removeStaleSaveTemporaries(target);
    journalSaved(target, digest, m_journalGeneration, journalEntries, true);

    // This machine's settings come from the connection as held, not its portable copy.
    DocumentPortability::remember(m_workspace, target);
    fileSync().start(target, std::move(bytes));
    m_fileURL = target;
    m_workspaceReference.reset();
    m_cloudReference.reset();
    noteMutation();
    m_title = fileStem(target);
    noteWrittenEncoding(target, std::move(digest));
    m_isDirty = false;
    noteSaveStands();
    m_geometryPersistTask.cancel();
    forgetGeometrySnapshot(target);
    if (onSaveStateChange) onSaveStateChange();
    return target;
}

void CanvasModel::noteWrittenEncoding(const fs::path& target, std::string digest) {
    if (!digest.empty()) {
        std::erase_if(m_filesWritten, [&](const WrittenFile& file) { return file.target == target; });
        if (m_filesWritten.size() == kFilesWrittenKept) m_filesWritten.erase(m_filesWritten.begin());
        m_filesWritten.push_back({target, digest});
    }
    m_writtenEncoding = WrittenEncoding{.target = target,
                                        .revision = m_revision,
                                        .bytes = fileSync().knownBytes(),
                                        .digest = std::move(digest)};
}

void CanvasModel::noteOpenedAsWritten(const fs::path& url, const std::string& digest) {
    if (digest.empty()) return;
    bool wrote = std::any_of(m_filesWritten.begin(), m_filesWritten.end(), [&](const WrittenFile& file) {
        return file.target == url && file.digest == digest;
    });
    if (wrote) noteWrittenEncoding(url, digest);
}

const CanvasModel::WrittenEncoding* CanvasModel::writtenEncodingFor(const fs::path& target) {
    // Whatever marked the document dirty since is not in those bytes.
    if (m_isDirty || !m_writtenEncoding || m_writtenEncoding->target != target ||
        m_writtenEncoding->revision != m_revision)
        return nullptr;
    auto bytes = m_writtenEncoding->bytes.lock();
    return bytes && bytes == fileSync().knownBytes() ? &*m_writtenEncoding : nullptr;
}

MorvexDocument CanvasModel::fileRecord(const fs::path& target) const {
    return contentRecord(fileStem(target));
}

MorvexDocument CanvasModel::contentRecord(std::string title) const {
    MorvexDocument record;
    record.id = m_documentID;
    record.title = std::move(title);
    // Every save and autosave starts from this copy, made on the main thread.
    record.items = copiedInRanges(m_allItems, recordRangeCount(), kRecordsPerRange);
    record.comments = m_comments;
    record.workspace = m_workspace;
    record.globals = m_globals;
    record.pages = m_pages.empty() ? std::vector<CanvasPage>{CanvasPage::initial()} : m_pages;
    return record;
}

bool CanvasModel::writesDesignPagesBeside(const fs::path& target) const {
    auto root = designExportRoot(target);
    if (!root || !m_designPageWriter) return false;
    std::error_code ignored;
    return std::any_of(m_allItems.begin(), m_allItems.end(), isDesignPage) ||
           fs::exists(fs::symlink_status(*root, ignored));
}

Result<void> CanvasModel::materializeDesignPagesBeside(const fs::path& target) {
    if (!writesDesignPagesBeside(target)) return {};
    auto root = designExportRoot(target);
    std::vector<LiveDesignPageContent> pages;
    for (const auto& item : m_allItems)
        if (const auto* page = std::get_if<LiveDesignPageContent>(&item.content)) pages.push_back(*page);
    return m_designPageWriter->materializeAll(pages, *root, std::nullopt);
}

// What the main thread keeps of an autosave handed to the worker.
struct CanvasModel::BackgroundSave {
    fs::path target;
    // The settings this machine keeps for the file.
    std::optional<WorkspaceConnection> connection;
    std::uint64_t revision = 0;
    std::uint64_t writeToken = 0;
    std::uint64_t journalGeneration = 0;
    std::size_t journalEntries = 0;
};

void CanvasModel::autosave() {
    if (m_suppressAutosave || !m_fileURL || m_restoreReading) return;
    if (isSaving()) {
        m_saveAgain = true;
        return;
    }
    startBackgroundSave();
}

void CanvasModel::startBackgroundSave() {
    auto target = withDocumentExtension(*m_fileURL);
    if (writesDesignPagesBeside(target)) {
        // The pages are written here, before the file, and like an explicit
        // save never over a file changed on disk: that is checked first.
        auto written = fileSync().requireUnchangedFile(target, true);
        if (written) written = materializeDesignPagesBeside(target);
        if (!written) return noteAutosaveFailure(written.error());
    }
    auto& sync = fileSync();
    DocumentSaveRequest request;
    request.target = target;
    request.expectedBytes = sync.knownBytes();
    request.checkFile = sync.watches(target);
    request.beforeWrite = journalSavingNote(target);
    if (const auto* written = writtenEncodingFor(target)) {
        request.encoded = written->bytes.lock();
        request.encodedDigest = written->digest;
    } else {
        request.document = fileRecord(target);
    }
    BackgroundSave save{.target = target,
                        .connection = m_workspace,
                        .revision = m_revision,
                        .writeToken = sync.beginWrite(),
                        .journalGeneration = m_journalGeneration,
                        .journalEntries = m_journal ? m_journal->entryCount() : 0};
    if (!m_saveWorker) m_saveWorker = std::make_unique<DocumentSaveWorker>(m_queue);
    m_saveWorker->start(std::move(request), [this, save = std::move(save)](DocumentSaveOutcome outcome) {
        finishBackgroundSave(save, std::move(outcome));
    });
}

void CanvasModel::finishBackgroundSave(const BackgroundSave& save, DocumentSaveOutcome outcome) {
    auto& sync = fileSync();
    // The document moved to another file, or was replaced, while this one was written.
    bool stands =
        sync.isCurrentWrite(save.writeToken) && m_fileURL && withDocumentExtension(*m_fileURL) == save.target;
    Result<void> result;
    if (stands && outcome.changedOnDisk) {
        // Nothing was written: a clean model takes the file, a dirty one pauses.
        result = sync.applyWriteCheck(*outcome.changedOnDisk, true);
    } else if (stands && !outcome.written) {
        result = std::unexpected(outcome.written.error());
    } else if (stands) {
        DocumentPortability::remember(save.connection, save.target);
        sync.start(save.target, std::move(outcome.bytes));
        journalSaved(save.target, outcome.digest, save.journalGeneration, save.journalEntries,
                     m_revision == save.revision);
        noteSaveStands();
        // Work done while the file was written is not in it.
        if (m_revision == save.revision) {
            m_isDirty = false;
            m_geometryPersistTask.cancel();
            forgetGeometrySnapshot(save.target);
        }
        // The file names the document, as after any save; the title was written as such.
        bool current = m_revision == save.revision;
        if (auto stem = fileStem(save.target); m_title != stem) {
            m_title = std::move(stem);
            noteMutation();
        }
        if (current) noteWrittenEncoding(save.target, outcome.digest);
        if (onSaveStateChange) onSaveStateChange();
    }
    sync.endWrite(save.writeToken);
    if (!result) noteAutosaveFailure(result.error());
    if (std::exchange(m_saveAgain, false)) {
        if (m_fileURL && !m_suppressAutosave && sync.acceptsEdits()) startBackgroundSave();
    } else if (m_isDirty && m_revision != save.revision && !m_autosaveTask.isActive()) {
        scheduleAutosave();
    }
    if (!isSaving()) tellSaveWaiters(result);
}

void CanvasModel::saveInBackground(std::function<void(Result<void>)> done) {
    cancelAutosave();
    if (!m_fileURL) return done({});
    if (m_restoreReading) return done(std::unexpected(makeError(CanvasFileError::stillReading)));
    if (!fileSync().acceptsEdits()) {
        bool newer = fileSync().state() == DocumentFileSync::State::newerFormat;
        return done(std::unexpected(
            makeError(newer ? CanvasFileError::newerFormat : CanvasFileError::externalChange)));
    }
    m_saveWaiters.push_back(std::move(done));
    // The write under way may predate the newest change: the next one has it.
    if (isSaving()) {
        m_saveAgain = true;
        return;
    }
    startBackgroundSave();
    // Refused before it reached the worker; the failure was noted.
    if (!isSaving())
        tellSaveWaiters(m_lastAutosaveError ? Result<void>(std::unexpected(*m_lastAutosaveError))
                                            : Result<void>());
}

void CanvasModel::tellSaveWaiters(const Result<void>& result) {
    for (auto& waiter : std::exchange(m_saveWaiters, {}))
        waiter(result);
}

void CanvasModel::settleBackgroundSave() {
    if (m_saveWorker) m_saveWorker->finish();
}

void CanvasModel::noteAutosaveFailure(const Error& error) {
    // Nobody waits on this write, but it must not pass for saved: the
    // document stays dirty, so the next change or flush writes again.
    logFault(kFileLog, "Autosave failed: " + error.message);
    m_lastAutosaveError = error;
    // A pause keeps its own copy; otherwise the work would live in memory alone.
    if (m_isDirty && fileSync().acceptsEdits()) {
        fileSync().preserveLocalWorkLater();
        // Space may come back without any edit to write again: the write is tried again by itself.
        if (!m_saveRetryTask.isActive())
            m_saveRetryTask = m_queue.postAfter(m_saveRetry.next(), [this] {
                if (m_isDirty && m_lastAutosaveError && !m_autosaveTask.isActive()) autosave();
            });
    }
    if (onSaveStateChange) onSaveStateChange();
}

void CanvasModel::noteSaveStands() {
    m_lastAutosaveError.reset();
    m_saveRetryTask.cancel();
    m_saveRetry.reset();
}

std::optional<CanvasModel::SaveFailure> CanvasModel::saveFailure() {
    if (!m_lastAutosaveError || !m_fileURL || fileSync().isPaused()) return std::nullopt;
    SaveFailure failure{*m_lastAutosaveError, std::nullopt, "Your changes are kept in this window."};
    if (journalFailure()) {
        failure.survives = "Your changes are kept only in this window: the edit journal can’t be written "
                           "either. Morvex tries both again.";
    } else if (fileSync().recoveryURL() && !fileSync().recoveryError()) {
        failure.recoveryCopy = fileSync().recoveryURL();
        failure.survives = "Your changes are kept in this window and in a recovery copy.";
    }
    return failure;
}

void CanvasModel::cancelAutosave() {
    m_autosaveTask.cancel();
    m_saveAgain = false;
}

void CanvasModel::flushAutosave() {
    cancelAutosave();
    if (!m_fileURL || m_restoreReading) return;
    auto saved = save();
    if (!saved) noteAutosaveFailure(saved.error());
}

Result<void> CanvasModel::flushAutosaveForClose() {
    cancelAutosave();
    settleBackgroundSave();
    if (!m_fileURL || !m_isDirty || m_restoreReading) return {};
    TRY_VOID(save());
    return {};
}

bool CanvasModel::needsSavePrompt() const {
    if (m_fileURL) return false;
    if (!m_cloudReference && !m_workspaceReference) return true;
    return m_isDirty;
}

void CanvasModel::replace(std::string title) {
    m_pendingStorySizes.clear();
    flushAutosave();
    m_suppressAutosave = true;
    m_restoreReading.reset();
    fileSync().stop();
    noteMutation();
    m_title = std::move(title);
    m_documentID = Uuid::random();
    m_allItems.clear();
    m_pages = {CanvasPage::initial()};
    m_selectedPageID = CanvasPage::firstID;
    m_comments.clear();
    m_fileURL.reset();
    m_workspaceReference.reset();
    m_cloudReference.reset();
    m_workspace.reset();
    m_globals.clear();
    m_isDirty = false;
    m_lastAutosaveError.reset();
    startJournal(std::nullopt);
    if (onChange) onChange();
    m_suppressAutosave = false;
}

// Taken by value: a document read just now moves in whole, where copying
// every item was a good part of opening a large one.
void CanvasModel::takeContent(MorvexDocument document) {
    // Frames waiting to be remembered belong to the content being replaced.
    m_geometryPersistTask.cancel();
    noteMutation();
    m_documentID = document.id;
    m_title = std::move(document.title);
    FrameAssetHandler::restore(document.frameAssets);
    restorePages(document.pages);
    // What the tab held before dies on a worker: a large page takes long to free.
    destroyAside(std::exchange(m_allItems, std::move(document.items)));
    destroyAside(std::exchange(m_comments, std::move(document.comments)));
    m_workspace = std::move(document.workspace);
    m_globals = std::move(document.globals);
}

void CanvasModel::replaceContent(MorvexDocument document) {
    cancelAutosave();
    m_pendingStorySizes.clear();
    takeContent(std::move(document));
    m_isDirty = false;
    m_lastAutosaveError.reset();
    m_geometryPersistTask.cancel();
    if (m_fileURL) forgetGeometrySnapshot(*m_fileURL);
}

void CanvasModel::applyExternalDocument(MorvexDocument document, bool notifyReload) {
    replaceContent(std::move(document));
    if (notifyReload && onExternalReload) onExternalReload();
    if (onChange) onChange();
}

void CanvasModel::restoreSessionDocument(const MorvexDocument& document, std::optional<fs::path> fileURL,
                                         bool isDirty) {
    fileSync().stop();
    cancelAutosave();
    m_restoreReading.reset();
    m_pendingStorySizes.clear();
    takeContent(document);
    m_fileURL = std::move(fileURL);
    m_isDirty = isDirty;
    m_lastAutosaveError.reset();
    if (!m_fileURL) return settleSessionRestore(isDirty, std::nullopt);
    // The journal of what the tab held before would take in the session's
    // content, and a kill meanwhile would leave it as a second copy.
    if (m_journal) m_journal->discard();
    m_journal.reset();
    if (onChange) onChange();
    // A dirty session may hold just what the tab's own last autosave wrote:
    // the reading compares, so a large document is never encoded on the main thread.
    std::shared_ptr<const MorvexDocument> held;
    if (isDirty) held = std::make_shared<const MorvexDocument>(fileRecord(*m_fileURL));
    m_restoreReading = DocumentOpening::start(
        m_queue, *m_fileURL,
        [this, isDirty](Result<DocumentFileContent> read) {
            // Dropping the reading cancels it, so the model is the one it was started on.
            m_restoreReading.reset();
            // An unreadable file counts as empty: the sync then sees any file that appears as a change.
            settleSessionRestore(isDirty, read ? std::optional(std::move(*read)) : std::nullopt);
        },
        [held](const fs::path& url, DocumentFileSync::KnownBytes bytes) -> Result<DocumentFileContent> {
            auto content = TRY(digestDocumentFile(url, std::move(bytes)));
            if (held) {
                auto written = DocumentSaveWorker::fileBytes(*held, url);
                content.holdsGivenContent = written && *written == *content.bytes;
            }
            return content;
        });
}

void CanvasModel::settleSessionRestore(bool isDirty, std::optional<DocumentFileContent> file) {
    std::optional<EditJournal::FileBase> fileBase;
    if (file && m_keepsJournal) fileBase = EditJournal::FileBase{*m_fileURL, file->digest};
    // The session is written a moment after each change; the journal has every change up to the kill.
    MorvexDocument content;
    content.id = m_documentID;
    auto recovered = recoverJournal(content, fileBase, [&]() -> Result<MorvexDocument> {
        if (!file || !file->document) return fail("The file does not hold a document.");
        return DocumentPortability::local(std::move(*file->document), *m_fileURL);
    });
    // The reading compared the content as it began, which a recovered journal
    // replaces; no file holds nothing a save would write.
    std::optional<bool> holdsSessionContent = !file       ? std::optional(false)
                                              : recovered ? std::nullopt
                                                          : file->holdsGivenContent;
    if (recovered) takeContent(std::move(content));
    bool onOwnFile = recovered && recovered->onFile;
    m_isDirty = onOwnFile ? recovered->changed : isDirty || (recovered && recovered->changed);
    m_lastAutosaveError.reset();
    auto bytes = file ? std::move(file->bytes) : std::make_shared<const std::string>();
    // The tab's own autosave may have landed after the session last heard of
    // it: a file that holds what a save would write now is no change made
    // elsewhere.
    if (m_isDirty && !onOwnFile && m_fileURL &&
        (holdsSessionContent ? *holdsSessionContent : holdsOwnContent(*m_fileURL, *bytes)))
        m_isDirty = false;
    if (onChange) onChange();
    if (m_fileURL) {
        fileSync().start(*m_fileURL, std::move(bytes));
        if (m_isDirty && !onOwnFile) fileSync().pause(DocumentFileSync::State::localChanges);
    }
    resumeJournal(std::move(recovered), m_isDirty ? std::nullopt : fileBase);
    if (m_isDirty) scheduleAutosave();
}

bool CanvasModel::holdsOwnContent(const fs::path& file, std::string_view bytes) const {
    auto written = DocumentSaveWorker::fileBytes(fileRecord(file), file);
    return written && *written == bytes;
}

void CanvasModel::completeCloudSave(CloudReference reference, const std::optional<std::string>& savedData,
                                    std::string title, const Uuid& documentID) {
    auto encoded = encodeMorvexDocument(sessionDocument(), DocumentLayout::compact);
    std::optional<std::string> current =
        encoded ? std::optional<std::string>(std::move(*encoded)) : std::nullopt;
    bool unchangedSinceSave = current == savedData;
    bool sameDocument = documentID == m_documentID;
    cancelAutosave();
    m_restoreReading.reset();
    fileSync().stop();
    m_fileURL.reset();
    m_workspaceReference.reset();
    m_cloudReference = std::move(reference);
    noteMutation();
    m_documentID = documentID;
    m_lastAutosaveError.reset();
    if (unchangedSinceSave) {
        m_title = std::move(title);
        m_isDirty = false;
    }
    if (sameDocument)
        journalChange();
    else
        startJournal(std::nullopt);
    if (onChange) onChange();
    if (onSaveStateChange) onSaveStateChange();
}

void CanvasModel::completeWorkspaceSync(WorkspaceReference reference, bool isDirty) {
    m_workspaceReference = std::move(reference);
    m_isDirty = isDirty;
    if (onSaveStateChange) onSaveStateChange();
}

void CanvasModel::applyWorkspaceDocument(const MorvexDocument& document, WorkspaceReference reference,
                                         bool isDirty) {
    cancelAutosave();
    m_restoreReading.reset();
    fileSync().stop();
    m_fileURL.reset();
    m_cloudReference.reset();
    m_workspaceReference = std::move(reference);
    bool sameDocument = document.id == m_documentID;
    applyExternalDocument(document, false);
    // A collaborator's changes are changes like any other; another document starts a journal of its own.
    if (sameDocument)
        journalChange();
    else
        startJournal(std::nullopt);
    m_isDirty = isDirty;
    if (onSaveStateChange) onSaveStateChange();
}

std::optional<fs::path> CanvasModel::designExportRoot(const fs::path& documentURL) const {
    if (!m_workspace || !fs::path(m_workspace->repositoryRoot).is_absolute()) return std::nullopt;
    std::error_code error;
    auto root = standardizedPath(fs::weakly_canonical(m_workspace->repositoryRoot, error));
    if (error) return std::nullopt;
    auto folder = fs::weakly_canonical(standardizedPath(documentURL).parent_path(), error);
    if (error) return std::nullopt;
    auto documentPath = standardizedPath(folder / documentURL.filename()).native();
    if (!documentPath.starts_with(root.native() + "/")) return std::nullopt;
    return documentURL.parent_path() / (fileStem(documentURL) + ".designs");
}

std::optional<std::string> CanvasModel::artboardReference(const Uuid& itemID) const {
    for (const auto& item : m_allItems) {
        if (item.id != itemID || resolvedPageID(item) != m_selectedPageID) continue;
        return "Morvex artboard: \"" + item.title + "\"\nReference: morvex://document/" +
               m_documentID.toString() + "/artboard/" + item.id.toString();
    }
    return std::nullopt;
}

MorvexDocument CanvasModel::sessionDocument() const {
    auto document = collaborationDocument();
    document.frameAssets = FrameAssetHandler::manifest(m_allItems);
    return document;
}

MorvexDocument CanvasModel::collaborationDocument() const {
    // A workspace moves images through its own asset store, so the shared
    // document never carries their bytes, nor reads them.
    return contentRecord(m_title);
}

} // namespace morvex
