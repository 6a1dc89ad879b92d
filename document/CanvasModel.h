#pragma once

#include "document/CanvasEditSnapshot.h"
#include "document/CanvasGeometry.h"
#include "document/CanvasRecords.h"
#include "document/DesignPageWriter.h"
#include "document/DocumentFileSync.h"
#include "document/DocumentOpening.h"
#include "document/DocumentReferences.h"
#include "document/DocumentSaveWorker.h"
#include "document/EditJournal.h"
#include "document/MorvexDocument.h"
#include "document/RemovedArtboardSnapshot.h"
#include "document/RetryBackoff.h"
#include "document/ViewportPreset.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// The document of one tab. It publishes nothing: owners learn of changes only
// through the callbacks below, which they chain (keep the one they find and
// call it from their own), the canvas view first.
class CanvasModel {
  public:
    explicit CanvasModel(MainQueue& queue);
    // Writes frames still waiting to be remembered.
    ~CanvasModel();
    CanvasModel(const CanvasModel&) = delete;
    CanvasModel& operator=(const CanvasModel&) = delete;

    // Content of the document changed.
    std::function<void()> onChange;
    // The frame of one item changed, outside the edit road.
    std::function<void(const Uuid&)> onGeometryChange;
    // The save or file-sync state changed.
    std::function<void()> onSaveStateChange;
    // The content was replaced by a copy read again from disk.
    std::function<void()> onExternalReload;

    const Uuid& documentID() const { return m_documentID; }
    const std::string& title() const { return m_title; }
    // The items of every page; within a page, later items are drawn in front.
    const std::vector<CanvasNode>& allItems() const { return m_allItems; }
    const std::vector<CanvasPage>& pages() const { return m_pages; }
    const Uuid& selectedPageID() const { return m_selectedPageID; }
    const std::map<Uuid, Uuid>& pendingStorySizes() const { return m_pendingStorySizes; }
    const std::vector<CanvasComment>& comments() const { return m_comments; }
    const std::optional<WorkspaceReference>& workspaceReference() const { return m_workspaceReference; }
    const std::optional<CloudReference>& cloudReference() const { return m_cloudReference; }
    const std::optional<std::filesystem::path>& fileURL() const { return m_fileURL; }
    const std::optional<WorkspaceConnection>& workspace() const { return m_workspace; }
    const StringMap& globals() const { return m_globals; }
    bool isDirty() const { return m_isDirty; }
    // Differs after every change of the content, geometry, pages, page
    // selection, title or identity, so an answer read from the model can be
    // kept until it changes. Values are unique in the process: two models, or
    // a model made where a gone one lived, never share one.
    std::uint64_t revision() const { return m_revision; }

    // The page an item belongs to: its own page when that exists, else the first.
    Uuid resolvedPageID(const CanvasNode& item) const;
    // The items of the selected page, in drawing order.
    std::vector<CanvasNode> items() const;
    // The same items read where they lie, for looking through them: a copy
    // of a large page costs every listener of a change tens of milliseconds.
    // Valid until the items next change.
    auto selectedItems() const {
        return m_allItems | std::views::filter([this](const CanvasNode& item) {
                   return resolvedPageID(item) == m_selectedPageID;
               });
    }
    // How many items the selected page holds, counted where they lie.
    std::size_t selectedItemCount() const {
        // A one-page document's items are all on its page: an agent asks
        // this often, and a large page is slow to count.
        if (m_pages.size() <= 1) return m_selectedPageID == firstPageID() ? m_allItems.size() : 0;
        return static_cast<std::size_t>(std::ranges::distance(selectedItems()));
    }
    // Replaces the selected page's items: other pages' items keep their order
    // and come first. The items keep whatever `pageID` they carry.
    void setItems(std::vector<CanvasNode> items);
    std::string documentDisplayName() const;

    // Plain replacements for restoring stored state (snapshots, loading): they
    // notify nobody, the caller announces the change.
    void setAllItems(std::vector<CanvasNode> items) {
        noteMutation();
        m_allItems = std::move(items);
    }
    void setComments(std::vector<CanvasComment> comments) {
        noteMutation();
        m_comments = std::move(comments);
    }
    void setGlobals(StringMap globals) {
        noteMutation();
        m_globals = std::move(globals);
    }
    // Created on first use; it does not start watching by itself.
    DocumentFileSync& fileSync();

    // The end of every content edit: marks the document dirty, tells the
    // owners and schedules the autosave, or only notes the request inside a batch.
    void commitCanvasEdit();

    // Everything changed between begin and end makes at most one commit.
    // Batches nest; only the outermost end commits.
    void beginChangeBatch();
    void endChangeBatch();
    int changeBatchDepth() const { return m_changeBatchDepth; }
    bool changeBatchPending() const { return m_changeBatchPending; }

    void connectWorkspace(std::optional<WorkspaceConnection> connection);
    void setCanvasGlobals(StringMap globals);
    // Moves the connection and every story and design page served from `from`
    // (exact text) to `to`, as one commit.
    void changeStorybookAddress(const std::string& from, const std::string& to);
    void updateTitle(const Uuid& id, std::string title);
    // Empties the selected page, taking its items' comments with them.
    void clear();

    bool isAutosavePending() const { return m_autosaveTask.isActive(); }
    // An autosave is being written on its worker and has not reported yet.
    bool isSaving() const { return m_saveWorker && m_saveWorker->isRunning(); }

    // ---- Items: placement, copies, removal and content (CanvasModelItems.cpp)
    // All on the selected page: an item of another page counts as unknown, and
    // an unknown id changes nothing and commits nothing.

    // Right of the item reaching furthest right, `gap` apart, at its y; (80, 80)
    // on an empty page. Not finite for a gap that is not, or past the largest
    // number; every operation that places an item refuses such a point.
    CanvasPoint nextPlacement(double gap) const;
    // Puts the item on the selected page in front of the others and commits.
    // A story may ask to be sized to what its preview measures. None, and no
    // change, when its frame is not finite or its id is already in use.
    std::optional<Uuid> add(CanvasNode item, bool autoSizeStory);
    // A frame copy to the right of the page's items; none for a design page,
    // whose files the store copies itself.
    std::optional<Uuid> duplicateArtboard(const Uuid& id);
    // The items' comments go with them.
    void remove(const std::set<Uuid>& ids);
    // Removes one item and answers what undo needs to put it back.
    std::optional<RemovedArtboardSnapshot> removeArtboard(const Uuid& id);
    // Restoring twice is harmless: an id already in the document stays as it is.
    void restoreArtboard(const RemovedArtboardSnapshot& snapshot);
    // Only stories and design pages take design edits; the same text again commits nothing.
    void updateDesignEdits(const Uuid& id, std::string edits);
    // Each lets `mutate` change a copy of the item's payload, when the item is
    // of that kind, puts it back and commits, changed or not.
    void updateStoryContent(const Uuid& id, const std::function<void(StoryArtboardContent&)>& mutate);
    void updateHTMLContent(const Uuid& id, const std::function<void(HTMLArtboardContent&)>& mutate);
    void updateDesignPageContent(const Uuid& id, const std::function<void(LiveDesignPageContent&)>& mutate);
    // Writes the design pages of every page under designPageRoot(), with the
    // project's Storybook as the component root. Refused before anything is
    // written when a slug is not a safe folder name; without a writer, nothing
    // is written. The model never changes here.
    Result<void> rematerializeDesignPages();
    // Writes one page under designPageRoot() the same way. Unlike the full
    // rewrite, a model without a writer refuses: a caller that reports the
    // page written must not succeed on nothing.
    Result<void> materializeDesignPage(const LiveDesignPageContent& page);
    // The same two writes off the main thread when the writer has a worker;
    // `done` runs once, on the main loop (at once when refused or unwritten).
    void rematerializeDesignPages(std::function<void(Result<void>)> done);
    void materializeDesignPage(const LiveDesignPageContent& page, std::function<void(Result<void>)> done);
    // "Morvex/Previews/<document id>" in the application's data folder.
    std::filesystem::path designPageRoot() const;
    // Where the writer puts the design page `slug` under designPageRoot();
    // none without a writer or for a slug that is no safe folder name.
    std::optional<std::filesystem::path> designPageFolder(std::string_view slug) const;
    // Who writes design-page files; none leaves them unwritten.
    void setDesignPageWriter(std::unique_ptr<DesignPageWriter> writer);
    // Deletes the folder of the design page `slug` under designPageRoot() and
    // its harness entry, unless a design page of the document still uses
    // that slug. A page written alone is not yet in the writer's manifest, so
    // writing the remaining pages would leave its folder behind.
    Result<void> removeDesignPageFiles(const std::string& slug);
    // The same, off the main thread when the writer has a worker, in order with its other writes.
    void removeDesignPageFiles(const std::string& slug, std::function<void(Result<void>)> done);

    // ---- Geometry: frames, story sizing, stacking, layout (CanvasModelGeometry.cpp)
    // Frame changes are geometry edits: the document becomes dirty and
    // `onGeometryChange` names the item, with no commit and no autosave; the
    // page's frames are kept as unsaved geometry instead. Restacking, arranging
    // and viewports commit. A NaN or infinite number is refused with no change
    // and no notification: it would make every later save fail.

    enum class StackMove { forward, backward, toFront, toBack };
    // A value left out keeps the item's own.
    struct FrameUpdate {
        std::optional<double> x = std::nullopt;
        std::optional<double> y = std::nullopt;
        std::optional<double> width = std::nullopt;
        std::optional<double> height = std::nullopt;
    };

    // Width and height below 1 become 1. A new size cancels the pending size
    // request; a move alone keeps it.
    void updateFrame(const Uuid& id, const FrameUpdate& frame);
    // A rectangle with a negative size is taken in its standardised form.
    void setNodeWorldFrame(const Uuid& id, const CanvasRect& frame);
    // Stories and local components only: stores the preset's id as the
    // viewport and takes its size, or clears the viewport and keeps the size.
    void applyViewport(const Uuid& id, const std::optional<ViewportPreset>& preset);
    // Asks the item's preview, through the canvas view, for the size its
    // content wants. View state: the document does not become dirty.
    void requestStorySize(const Uuid& id);
    // Applies a measured size only for the item's current request, so a late
    // answer to an older request, or one after a resize by hand, is ignored.
    void applyStorySize(const Uuid& id, const Uuid& request, CanvasSize size);
    // Commits only when the order changed, so a move that does nothing leaves no undo step.
    void reorderItems(const std::set<Uuid>& ids, StackMove move);
    // "vertical", "grid" (`columns` across, else about a square), anything
    // else a row; from (80, 80), `gap` apart, sizes kept.
    void layout(std::string_view direction, double gap, std::optional<int> columns);
    // Keeps the selected page's frames for the document file; nothing without a file.
    void persistGeometrySnapshot();
    // The same, gathered: at most one write per short pause in frame changes.
    void schedulePersistGeometrySnapshot();
    // After opening `file`: puts back the frames kept for it when they are
    // current. Notifies nobody and leaves the dirty flag alone.
    void restoreGeometrySnapshotIfCurrent(const std::filesystem::path& file);

    // ---- Pages (CanvasModelPages.cpp)
    // The page list is never empty and the selection always names one of its pages.

    // View state: tells the owners, but the document does not become dirty.
    void selectPage(const Uuid& id);
    // Appends "Page N", N being the new page count, selects it and answers its id.
    Uuid addPage();
    // Blanks and line breaks at either end are trimmed; an empty result or
    // one that is not UTF-8 keeps the old title.
    void renamePage(const Uuid& id, std::string_view title);
    // The page's items and their comments go with it; the last page never goes.
    void deletePage(const Uuid& id);
    // For loading and restoring stored state; notifies nobody. An empty list
    // becomes the initial page; the selection stays when it can.
    void restorePages(std::vector<CanvasPage> pages);

    // ---- Comments (CanvasModelComments.cpp)
    // Points are in the item's own coordinates. A thread is placed or moved
    // only on an item of the selected page. Non-finite points and texts that
    // are not UTF-8 are refused without a commit: they could never be saved.

    // Answers the new thread's id, or none when it was refused. An element
    // that could not be saved is left out.
    std::optional<Uuid> addComment(const Uuid& itemID, CanvasPoint point, std::string text,
                                   std::optional<CanvasComment::Element> element = std::nullopt);
    // A reply leaves the thread's status as it is.
    void reply(const Uuid& commentID, std::string text, std::string author);
    void updateComment(const Uuid& commentID, std::string text);
    // The pin is clamped into its item.
    void moveComment(const Uuid& commentID, CanvasPoint point);
    void resolve(const Uuid& commentID, bool resolved);
    void deleteComment(const Uuid& commentID);

    // ---- Opening, saving and autosave (CanvasModelFile.cpp)
    // A document lives in a file, in the cloud, in a workspace, or nowhere yet
    // (untitled); an operation that gives it a place clears the others.

    // Reads a document file into the model. A file with Git conflict markers
    // opens as an empty canvas that stands for the file, its sync paused.
    Result<void> open(const std::filesystem::path& url);
    // Takes what readDocumentFile() read from `url` as open() does, writing
    // or keeping the current content first.
    Result<void> open(const std::filesystem::path& url, DocumentFileContent content);
    // Reads and decodes `url` on a worker for opening it, so a large file never
    // holds the main loop; `read` runs on the main queue with what was read,
    // unless the reading was cancelled, or another began, first. The model
    // keeps its content meanwhile and refuses edits.
    void readForOpening(const std::filesystem::path& url, DocumentOpening::Done read);
    // The reading under way, an opening's or a restore's, or null.
    const DocumentOpening* opening() const { return m_opening ? m_opening.get() : m_restoreReading.get(); }
    bool isOpening() const { return opening() != nullptr; }
    // Drops the reading under way; its `read` never runs.
    void cancelOpening();
    // Writes the model to `destination`, else to its own file, adding the
    // document extension when missing, and answers the path written. The
    // file is replaced whole or not at all, and never over changes on disk.
    // An autosave still on its worker lands first.
    Result<std::filesystem::path>
    save(const std::optional<std::filesystem::path>& destination = std::nullopt);
    // A new, empty, untitled document; the current file gets its pending changes first.
    void replace(std::string title);
    // While set, edits neither mark the document dirty nor autosave: content
    // the application places by itself is not the person's work to save.
    void setSuppressAutosave(bool suppress) { m_suppressAutosave = suppress; }
    // Whether closing the tab must ask first; file documents autosave.
    bool needsSavePrompt() const;
    // Writes a file document now, dirty or not. A failure leaves the dirty
    // flag as it was, so the next change writes again; it is logged and kept
    // in lastAutosaveError(). The timed autosave writes the same way on a
    // worker; the document becomes clean only if nothing changed meanwhile.
    void flushAutosave();
    // Writes a dirty file document now and passes its failure on.
    Result<void> flushAutosaveForClose();
    // Writes a file document, dirty or not, as save() does, but checks and
    // writes the file on the save worker: a file changed on disk is never
    // written over (a clean model takes it instead). `done` runs once, on the
    // main loop, after the write of the newest content; at once when there
    // is nothing to write or it is refused.
    void saveInBackground(std::function<void(Result<void>)> done);
    // Drops the pending autosave.
    void cancelAutosave();
    // Why the last autosave or flush failed, until a save succeeds.
    const std::optional<Error>& lastAutosaveError() const { return m_lastAutosaveError; }
    // A save of the document's file that failed while nothing on disk is in
    // question (the file sync says so otherwise), until a save succeeds:
    // why, and where the work is kept meanwhile.
    struct SaveFailure {
        Error error;
        // A failed save keeps the unsaved work as a recovery copy, once written.
        std::optional<std::filesystem::path> recoveryCopy;
        // What survives, as the person is told.
        std::string survives;
    };
    std::optional<SaveFailure> saveFailure();
    // Unsaved work whose last save failed: a file document then needs the
    // same unsaved mark as one that was never saved.
    bool saveFailed() const { return m_isDirty && m_lastAutosaveError.has_value(); }
    // Replaces the content with a document read again from disk or received
    // from elsewhere; the file and the references stay as they are.
    void applyExternalDocument(MorvexDocument document, bool notifyReload);
    // A document kept in the tab session. A dirty one comes back with its
    // file sync paused in `localChanges`, so it never overwrites the file
    // unasked, unless the file already holds exactly this content.
    // With a file, the content is taken at once and the file is read on a
    // worker, so a large one never holds the main loop: until it answers,
    // the model refuses edits (isOpening) and never writes the file, and the
    // file sync, the journal's changes and the dirty flag follow the answer.
    // An opening, a new document or another place for it drops the reading.
    void restoreSessionDocument(const MorvexDocument& document, std::optional<std::filesystem::path> fileURL,
                                bool isDirty);
    // A cloud save finished; the model counts as saved only when it is still
    // what `savedData` was made from.
    void completeCloudSave(CloudReference reference, const std::optional<std::string>& savedData,
                           std::string title, const Uuid& documentID);
    void completeWorkspaceSync(WorkspaceReference reference, bool isDirty);
    void applyWorkspaceDocument(const MorvexDocument& document, WorkspaceReference reference, bool isDirty);
    // "<folder>/<name>.designs" beside a document that lies inside its
    // project's repository, where its design pages are written; else none.
    std::optional<std::filesystem::path> designExportRoot(const std::filesystem::path& documentURL) const;
    // The two-line text by which agents find an artboard of the selected page.
    std::optional<std::string> artboardReference(const Uuid& itemID) const;
    // From now on every change of the content is journalled before anyone
    // hears of it, and opening or restoring the document first takes up
    // what a journal left by an ended process holds of it (EditJournal).
    void keepEditJournal();
    bool keepsEditJournal() const { return m_keepsJournal; }
    // The content is kept elsewhere now (its file, the tab session, or the
    // person let it go): the journal is removed and no more is journalled.
    void endEditJournal();
    // The file sync loaded the file's `bytes` into the model.
    void noteFileReloaded(std::string_view bytes);
    // Why the edit journal is not written now (a full disk), while it is
    // not: what an edit changes then lives only in this window, and in the
    // file once saved. It is tried again a moment later and at every edit.
    std::optional<Error> journalFailure() const;
    // The same with what survives, as the person and agents are told: edits
    // answered now would not survive a crash.
    struct DurabilityLoss {
        Error error;
        std::string survives;
    };
    std::optional<DurabilityLoss> durabilityLoss() const;
    // From now on a save's journal starts again on the saved file only once
    // the tab session names that file (noteListedInSession): until then the
    // journal that leads to it stays, so a kill leaves a way to the tab.
    void followTabSession();
    // The tab session on disk now lists this tab with `file`.
    void noteListedInSession(const std::optional<std::filesystem::path>& file);
    // The whole content as one document, with the images its items show.
    MorvexDocument sessionDocument() const;
    // The same without the images' bytes: what a workspace shares.
    MorvexDocument collaborationDocument() const;

    // ---- Edit snapshots (CanvasEditSnapshot.cpp)

    CanvasEditSnapshot snapshot() const;
    // Puts the pages, items, comments and globals back and commits once.
    void restoreSnapshot(const CanvasEditSnapshot& snapshot);
    // The frame of every item of the selected page, by item id.
    std::map<Uuid, CanvasRect> resolvedFrames() const;

  private:
    void noteChange() { commitCanvasEdit(); }
    // The page an item without a page of its own belongs to.
    Uuid firstPageID() const { return m_pages.empty() ? CanvasPage::firstID : m_pages.front().id; }
    // Every path that changes what `revision` covers passes here.
    void noteMutation();
    void scheduleAutosave();
    void autosave();
    // Comments whose item is among `removedIDs` leave with it.
    void removeCommentsOf(const std::vector<Uuid>& removedIDs);

    // ---- Private state of the sections above, each under its section's name.

    MainQueue& m_queue;
    std::uint64_t m_revision = 0;
    Uuid m_documentID;
    std::string m_title;
    std::vector<CanvasNode> m_allItems;
    std::vector<CanvasPage> m_pages;
    Uuid m_selectedPageID;
    std::map<Uuid, Uuid> m_pendingStorySizes;
    std::vector<CanvasComment> m_comments;
    std::optional<WorkspaceReference> m_workspaceReference;
    std::optional<CloudReference> m_cloudReference;
    std::optional<std::filesystem::path> m_fileURL;
    std::optional<WorkspaceConnection> m_workspace;
    StringMap m_globals;
    bool m_isDirty = false;
    std::unique_ptr<DocumentFileSync> m_fileSync;
    Timer m_autosaveTask;
    // Geometry: dragging changes frames many times a second; remembering them
    // rewrites the settings file, so the writes are gathered.
    Timer m_geometryPersistTask;
    bool m_suppressAutosave = false;
    int m_changeBatchDepth = 0;
    bool m_changeBatchPending = false;

    // Opening, saving and autosave
    // Writes or keeps the current content before another replaces it.
    Result<void> prepareToOpen();
    // The bytes the tab holds `url` as, when it holds that very file with
    // nothing unsaved, pending or paused, so that a reading which finds
    // them again has nothing to decode; null otherwise.
    DocumentFileSync::KnownBytes heldFileBytes(const std::filesystem::path& url);
    std::shared_ptr<DocumentOpening> m_opening;
    // The reading of a restored document's file, until it answers. The
    // content meanwhile is the session's, which the session file and any
    // journal left on disk still keep; nothing is written over the file unread.
    std::shared_ptr<DocumentOpening> m_restoreReading;
    // Ends a restore once the file's bytes are known (none without a file, or
    // when it could not be read): the journal's changes, the dirty flag and
    // the file sync. The session's content is already taken.
    void settleSessionRestore(bool isDirty, std::optional<DocumentFileContent> file);
    // Takes the document's identity, title, assets, pages, items, comments,
    // connection and globals; the dirty flag and the callbacks are the caller's.
    void takeContent(MorvexDocument document);
    // The same as a clean document, nothing pending, telling nobody.
    void replaceContent(MorvexDocument document);
    // The content to write at `target`, as held in memory, without images.
    MorvexDocument fileRecord(const std::filesystem::path& target) const;
    // Whether `bytes`, read from `file`, are what saving the content there would write.
    bool holdsOwnContent(const std::filesystem::path& file, std::string_view bytes) const;
    // The document's content under `title`, as a file or a collaborator holds it.
    MorvexDocument contentRecord(std::string title) const;
    // Whether a save to `target` writes design pages beside it: it lies in
    // its project and has pages, or had them.
    bool writesDesignPagesBeside(const std::filesystem::path& target) const;
    // Writes the design pages beside `target` when it does.
    Result<void> materializeDesignPagesBeside(const std::filesystem::path& target);
    // ---- Edit journal (CanvasModelJournal.cpp)
    struct JournalRecovery {
        // Null when the journal could not be followed to its end and was given up.
        std::unique_ptr<EditJournal> journal;
        // It leads on from the file's content, else from a copy of its own.
        bool onFile = false;
        // It holds changes since the place it leads on from.
        bool changed = false;
    };
    ContentView contentView() const;
    // Records the content's change since the last record; a journal that
    // cannot be written keeps it in memory until it can.
    void journalChange();
    // Tries a journal that is not written again a moment later, longer each time.
    void followJournalWrites();
    Timer m_journalRetryTask;
    RetryBackoff m_journalRetry;
    bool m_followsTabSession = false;
    // The file the tab session on disk lists this tab with.
    std::optional<std::filesystem::path> m_listedFile;
    bool sessionListsFile(const std::filesystem::path& target) const;
    // A new journal of the content as it is: on `file` when that holds it.
    void startJournal(std::optional<EditJournal::FileBase> file);
    // Replaces `content` by what a journal left for its document leads to.
    // `fileContent` reads the file the journal may lead on from; without it,
    // `content` is that file's content.
    std::optional<JournalRecovery> recoverJournal(MorvexDocument& content,
                                                  const std::optional<EditJournal::FileBase>& file,
                                                  const std::function<Result<MorvexDocument>()>& fileContent);
    // Takes up the recovered journal for the content now held, else starts one.
    void resumeJournal(std::optional<JournalRecovery> recovered, std::optional<EditJournal::FileBase> file);
    // The save of the content as of now is about to write at `target`.
    std::function<void(const std::string&)> journalSavingNote(const std::filesystem::path& target);
    // A save of the content as of `entries` journalled changes wrote the bytes of `digest` at `target`.
    void journalSaved(const std::filesystem::path& target, const std::string& digest,
                      std::uint64_t generation, std::size_t entries, bool contentUnchanged);
    bool m_keepsJournal = false;
    std::unique_ptr<EditJournal> m_journal;
    // Moves with every journal started or taken up, so a save's report meets its own.
    std::uint64_t m_journalGeneration = 0;
    // The revision of the content the journal last recorded: a save of
    // content unchanged since has nothing to compare.
    std::uint64_t m_journalRevision = 0;

    // Hands a snapshot of the content to the save worker.
    void startBackgroundSave();
    struct BackgroundSave;
    void finishBackgroundSave(const BackgroundSave& save, DocumentSaveOutcome outcome);
    // Waits for an autosave on its worker to end and takes its outcome, for
    // a write or a change of file that must come after it.
    void settleBackgroundSave();
    void noteAutosaveFailure(const Error& error);
    // A save landed: a failure before it no longer counts, nor is tried again.
    void noteSaveStands();
    std::optional<Error> m_lastAutosaveError;
    Timer m_saveRetryTask;
    RetryBackoff m_saveRetry;
    std::unique_ptr<DocumentSaveWorker> m_saveWorker;
    // The bytes a save wrote, the file they went to and the revision of the
    // content they encode. While the file sync still holds those very bytes
    // and the clean content is still at that revision, a save writes them
    // again instead of copying and encoding the whole document once more.
    struct WrittenEncoding {
        std::filesystem::path target;
        std::uint64_t revision = 0;
        std::weak_ptr<const std::string> bytes;
        std::string digest;
    };
    std::optional<WrittenEncoding> m_writtenEncoding;
    void noteWrittenEncoding(const std::filesystem::path& target, std::string digest);
    // The files this model wrote last and the digests of what it wrote. A
    // file opened again with those very bytes holds what a save of it would
    // write, so that save writes them as they were read.
    struct WrittenFile {
        std::filesystem::path target;
        std::string digest;
    };
    std::vector<WrittenFile> m_filesWritten;
    static constexpr std::size_t kFilesWrittenKept = 8;
    void noteOpenedAsWritten(const std::filesystem::path& url, const std::string& digest);
    // What `noteWrittenEncoding` kept, when it still stands for `target`.
    const WrittenEncoding* writtenEncodingFor(const std::filesystem::path& target);
    // An autosave fell due while one was being written: the newest content
    // is written when that one ends.
    bool m_saveAgain = false;
    // Callers of saveInBackground, told once no write is left on the worker.
    std::vector<std::function<void(Result<void>)>> m_saveWaiters;
    void tellSaveWaiters(const Result<void>& result);

    // Items
    // The item with this id on the selected page, or null.
    CanvasNode* selectedItem(const Uuid& id);
    // The design pages of every page, in list order, for a DesignPageWriter;
    // refused when a slug is not a safe folder name.
    Result<std::vector<LiveDesignPageContent>> designPagesToWrite() const;
    std::unique_ptr<DesignPageWriter> m_designPageWriter;
};

// Opens a change batch for the life of the object.
class ChangeBatch {
  public:
    explicit ChangeBatch(CanvasModel& model) : m_model(model) { m_model.beginChangeBatch(); }
    ~ChangeBatch() { m_model.endChangeBatch(); }
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

  private:
    CanvasModel& m_model;
};

} // namespace morvex
