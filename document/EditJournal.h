#pragma once

#include "document/ContentDelta.h"
#include "document/MorvexDocument.h"
#include "platform/Error.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace morvex {

// Every change of one document's content since it last had a whole place on
// disk, one line each, appended to a small file before anyone hears of the
// change: a process killed after it answered an edit, or showed it, loses
// none of it. The place it starts from (its base) is the document's file,
// known by the digest of its bytes, or a whole copy written as the journal's
// first line. A save notes the digest of what it is about to write before
// it writes, so whatever file a killed save leaves is a place the journal
// knows; once the save has landed, the journal starts again on that file.
//
// The journal's file stays locked while it is in use, so only a journal
// whose process has ended is ever recovered. A journal that cannot be
// written (a full disk) keeps its lines in memory and writes them whole the
// next time it is asked to go on, so nothing answered meanwhile is left out
// once space is back. Main thread only, except the note a save writes from
// its worker.
class EditJournal {
  public:
    // A document file as the journal knows it.
    struct FileBase {
        std::filesystem::path file;
        // sha256Hex of the file's bytes.
        std::string digest;
    };

    // AppPaths::applicationSupport()/Journals.
    static std::filesystem::path directory();

    // Starts the journal of `content`: on `file` when that holds it, else on
    // a whole copy of it. When its file cannot be written it is not written
    // (isWritten) until a later record or restore manages to.
    static std::unique_ptr<EditJournal> start(MorvexDocument content, std::optional<FileBase> file);

    // What a journal left by an ended process holds.
    struct Recovery {
        // Taken over: it goes on once `resume` is told what it led to.
        std::unique_ptr<EditJournal> journal;
        // The changes apply to the content of the file given, else to `base`.
        bool fromFile = false;
        std::optional<MorvexDocument> base;
        // In order; applyContentDelta brings the content up to date.
        std::vector<nlohmann::json> deltas;
    };
    // The newest journal of `documentID` whose owner has ended and that
    // reaches `file` (one of the places it knows holds the file's bytes) or
    // has a whole copy of its own, one holding changes beyond the file
    // before one that holds none; none when no journal does. Older journals
    // the chosen one started from are removed; others, which may be those of
    // another file of the same document, stay.
    static std::optional<Recovery> recover(const Uuid& documentID, const std::optional<FileBase>& file);

    ~EditJournal();
    EditJournal(const EditJournal&) = delete;
    EditJournal& operator=(const EditJournal&) = delete;

    // After a recovery: `content` is what its changes led to, and the next
    // change is told from it.
    void resume(MorvexDocument content);

    // Appends what changed since the last record, when anything did. False
    // when it could not be written: the journal's file is then removed, as
    // it would no longer lead to the content, and the change is kept in
    // memory. A journal not written is first written whole again.
    bool record(const ContentView& now);
    // Whether its file holds every change recorded.
    bool isWritten() const { return m_handle != nullptr; }
    // Why it is not written, while it is not.
    const std::optional<Error>& writeFailure() const { return m_writeFailure; }
    // Writes a journal not written whole again; true when it is written.
    bool restore();
    // Changes recorded since the journal began.
    std::size_t entryCount() const { return m_lines.size(); }
    // What a save of the content as of now calls with the digest of the
    // bytes it is about to write at `file`, on any thread. Failing to note
    // it only makes that file unknown to the journal.
    std::function<void(const std::string& digest)> savingNote(const std::filesystem::path& file) const;
    // `base` holds the content as of `entries` changes: the journal starts
    // again on it with the changes since. When the new start cannot be
    // written, the file goes on as it was if it noted that save, else the
    // journal is not written until restored. With `keepPrevious`, the file
    // it leaves stays until releasePrevious(): what a kill leaves then still
    // names the saved file among its places, for whoever must open it again.
    void rebaseOnFile(FileBase base, std::size_t entries, bool keepPrevious = false);
    // Removes the file rebaseOnFile kept.
    void releasePrevious();
    // Removes the journal's file: nothing in it is wanted any more.
    void discard();

  private:
    struct Handle;

    EditJournal(std::shared_ptr<Handle> handle, std::string header, MorvexDocument recorded);
    // Writes a journal beginning with `header` and `lines` and takes it up.
    static Result<std::shared_ptr<Handle>> create(const Uuid& documentID, const std::string& header,
                                                  const std::vector<std::string>& lines);
    // The file can no longer follow the content: it goes, and `why` is kept.
    void giveUpFile(Error why);

    // None while the journal is not written.
    std::shared_ptr<Handle> m_handle;
    // A file rebaseOnFile was asked to keep.
    std::shared_ptr<Handle> m_previous;
    std::optional<Error> m_writeFailure;
    // The journal's first line, as written: what a restore starts with.
    std::string m_header;
    // The content as the journal's lines lead to it.
    MorvexDocument m_recorded;
    // The changes since the journal began, as written.
    std::vector<std::string> m_lines;
};

} // namespace morvex
