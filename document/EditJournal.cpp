#include "document/EditJournal.h"

#include "document/DocumentCoding.h"
#include "document/LeftJournals.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Date.h"
#include "platform/DestroyedAside.h"
#include "platform/JsonWriter.h"
#include "platform/Logger.h"
#include "platform/Sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kJournalLog = "edit-journal";
constexpr std::string_view kJournalExtension = ".journal";
constexpr std::string_view kUnfinishedExtension = ".journal.new";
// A journal is the document's changes since its last save; anything larger
// than this is not one of ours.
constexpr std::size_t kLargestJournal = std::size_t{1} << 30;

// Why the journal's folder would not take a write, as a person reads it.
Error journalWriteError() {
    return Error{"The edit journal could not be written in " + EditJournal::directory().string() + ": " +
                     std::strerror(errno) + ".",
                 "journal.write"};
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string fileBaseHeader(const Uuid& documentID, const EditJournal::FileBase& base) {
    json header = {
        {"journal",
         {{"documentID", documentID.toString()}, {"started", Date::now().secondsSinceReferenceDate}}},
        {"base", {{"file", base.file.string()}, {"digest", base.digest}}}};
    return writeJson(header).value_or("");
}

// The copy goes in as its own text, written as the document writer writes it.
Result<std::string> copyHeader(const MorvexDocument& content) {
    auto document = TRY(encodeMorvexDocument(content, DocumentLayout::compact));
    json journal = {{"documentID", content.id.toString()},
                    {"started", Date::now().secondsSinceReferenceDate}};
    return R"({"base":{"document":)" + document + R"(},"journal":)" + TRY(writeJson(journal)) + "}";
}

// One journal file as read back: its header and every whole line after it.
// A file the journal knows: what its bytes' digest was, and how many of the
// journal's changes it holds.
struct KnownFile {
    fs::path file;
    std::string digest;
    std::size_t entries = 0;
};

struct ReadJournal {
    fs::path path;
    int fd = -1;
    std::string header;
    double started = 0;
    std::optional<std::string> fileDigest;
    std::optional<fs::path> baseFile;
    std::optional<MorvexDocument> copy;
    std::vector<std::string> lines;
    std::vector<json> deltas;
    // Saves noted, in order.
    std::vector<KnownFile> saves;
    // Where the last whole line ends; anything after it is a write the kill cut short.
    std::size_t wholeLength = 0;
    // The latest of its places that the file being opened holds.
    std::optional<std::size_t> place;
};

// Whether the journal holds anything the file being opened lacks.
bool holdsChanges(const ReadJournal& journal) {
    if (journal.started < 0) return false;
    return journal.place ? journal.deltas.size() > *journal.place : journal.copy.has_value();
}

std::optional<std::string> readAll(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) > kLargestJournal)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t count = ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    text.resize(done);
    return text;
}

// False when the header is not a journal of `documentID`.
bool readHeader(ReadJournal& journal, std::string_view line, const Uuid& documentID) {
    auto header = parseJson(line);
    if (!header || !header->is_object()) return false;
    auto about = header->find("journal");
    auto base = header->find("base");
    if (about == header->end() || base == header->end() || !about->is_object() || !base->is_object())
        return false;
    auto id = about->value("documentID", std::string());
    if (Uuid::parse(id) != documentID) return false;
    journal.started = about->value("started", 0.0);
    if (auto digest = base->find("digest"); digest != base->end() && digest->is_string()) {
        journal.fileDigest = digest->get<std::string>();
        journal.baseFile = fs::path(base->value("file", std::string()));
    } else if (auto copy = base->find("document"); copy != base->end()) {
        auto document = documentFromJson(*copy);
        if (!document) return false;
        journal.copy = std::move(*document);
    } else {
        return false;
    }
    return true;
}

void readLines(ReadJournal& journal, const std::string& text, std::size_t from) {
    while (from < text.size()) {
        auto end = text.find('\n', from);
        if (end == std::string::npos) return;
        std::string_view line(text.data() + from, end - from);
        auto value = parseJson(line);
        if (!value || !value->is_object()) return;
        if (auto delta = value->find("entry"); delta != value->end()) {
            journal.deltas.push_back(std::move(*delta));
            journal.lines.emplace_back(line);
        } else if (auto saved = value->find("saved"); saved != value->end() && saved->is_object()) {
            auto entries = value->find("entries");
            if (entries == value->end() || !entries->is_number_unsigned()) return;
            journal.saves.push_back({fs::path(saved->value("file", std::string())),
                                     saved->value("digest", std::string()), entries->get<std::size_t>()});
        } else {
            return;
        }
        from = end + 1;
        journal.wholeLength = from;
    }
}

// Opens and locks `path`; none while another process holds it, or when it is not a journal of `documentID`.
std::optional<ReadJournal> readJournal(const fs::path& path, const Uuid& documentID) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    ReadJournal journal;
    journal.path = path;
    journal.fd = fd;
    auto text = readAll(fd);
    auto headerEnd = text ? text->find('\n') : std::string::npos;
    if (headerEnd == std::string::npos ||
        !readHeader(journal, std::string_view(*text).substr(0, headerEnd), documentID)) {
        // A journal cut short before its first line was whole leads nowhere.
        journal.started = -1;
        return journal;
    }
    journal.wholeLength = headerEnd + 1;
    journal.header = text->substr(0, headerEnd);
    readLines(journal, *text, headerEnd + 1);
    return journal;
}

void removeJournal(ReadJournal& journal) {
    std::error_code ignored;
    fs::remove(journal.path, ignored);
    ::close(journal.fd);
    journal.fd = -1;
}

} // namespace

struct EditJournal::Handle {
    std::mutex mutex;
    int fd = -1;
    fs::path path;
    // The digests of the saves noted in the file.
    std::vector<std::string> noted;

    ~Handle() {
        if (fd >= 0) ::close(fd);
    }

    // A line written in full or not at all: what a failed write left is cut off again.
    bool append(std::string_view line) {
        std::lock_guard lock(mutex);
        return appendLocked(line);
    }

    bool appendNote(std::string_view line, const std::string& digest) {
        std::lock_guard lock(mutex);
        if (!appendLocked(line)) return false;
        noted.push_back(digest);
        return true;
    }

    bool hasNoted(const std::string& digest) {
        std::lock_guard lock(mutex);
        return std::find(noted.begin(), noted.end(), digest) != noted.end();
    }

    bool appendLocked(std::string_view line) {
        if (fd < 0) return false;
        off_t end = ::lseek(fd, 0, SEEK_END);
        if (end < 0) return false;
        if (writeAll(fd, line)) return true;
        int failure = errno;
        if (::ftruncate(fd, end) != 0)
            logFault(kJournalLog, "A cut-short journal line could not be taken back.");
        errno = failure;
        return false;
    }

    void remove() {
        std::lock_guard lock(mutex);
        std::error_code ignored;
        if (!path.empty()) fs::remove(path, ignored);
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

fs::path EditJournal::directory() {
    return AppPaths::applicationSupport() / "Journals";
}

EditJournal::EditJournal(std::shared_ptr<Handle> handle, std::string header, MorvexDocument recorded)
    : m_handle(std::move(handle)), m_header(std::move(header)), m_recorded(std::move(recorded)) {}

EditJournal::~EditJournal() {
    // The content it recorded is as large as the tab's own.
    destroyAside(std::move(m_recorded));
}

Result<std::shared_ptr<EditJournal::Handle>> EditJournal::create(const Uuid& documentID,
                                                                 const std::string& header,
                                                                 const std::vector<std::string>& lines) {
    if (header.empty())
        return fail("The document could not be encoded for its edit journal.", "journal.encode");
    auto folder = directory();
    if (auto made = ensureDirectory(folder); !made)
        return fail("The edit journal could not be written in " + folder.string() + ": " +
                        made.error().message,
                    "journal.write");
    auto name = documentID.toString() + "." + Uuid::random().toString();
    auto path = folder / (name + std::string(kJournalExtension));
    auto unfinished = folder / (name + std::string(kUnfinishedExtension));
    // Written whole under a name of its own, then put in place: a journal is
    // read whole or not at all, so a start cut short hides nothing older.
    int fd = ::open(unfinished.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(journalWriteError());
    auto handle = std::make_shared<Handle>();
    handle->fd = fd;
    std::string text = header + "\n";
    for (const auto& line : lines)
        text += line + "\n";
    if (::flock(fd, LOCK_EX) != 0 || !writeAll(fd, text) || ::rename(unfinished.c_str(), path.c_str()) != 0) {
        auto error = journalWriteError();
        std::error_code ignored;
        fs::remove(unfinished, ignored);
        return std::unexpected(std::move(error));
    }
    handle->path = path;
    return handle;
}

std::unique_ptr<EditJournal> EditJournal::start(MorvexDocument content, std::optional<FileBase> file) {
    std::string header;
    if (file) {
        header = fileBaseHeader(content.id, *file);
    } else if (auto copy = copyHeader(content)) {
        header = std::move(*copy);
    }
    auto handle = create(content.id, header, {});
    std::unique_ptr<EditJournal> journal(
        new EditJournal(handle ? *handle : nullptr, std::move(header), std::move(content)));
    if (!handle) {
        logFault(kJournalLog, "The document's edit journal could not be started: " + handle.error().message);
        journal->m_writeFailure = handle.error();
    }
    return journal;
}

std::optional<EditJournal::Recovery> EditJournal::recover(const Uuid& documentID,
                                                          const std::optional<FileBase>& file) {
    const auto prefix = documentID.toString() + ".";
    std::vector<ReadJournal> journals;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory(), error)) {
        auto name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        if (name.ends_with(kUnfinishedExtension)) {
            // A start killed before it was put in place; nothing relies on it.
            if (auto unfinished = readJournal(entry.path(), documentID); unfinished)
                removeJournal(*unfinished);
            continue;
        }
        if (!name.ends_with(kJournalExtension)) continue;
        if (auto journal = readJournal(entry.path(), documentID)) journals.push_back(std::move(*journal));
    }
    for (auto& journal : journals) {
        if (file && journal.fileDigest == file->digest) journal.place = 0;
        for (const auto& save : journal.saves)
            if (file && save.digest == file->digest && save.entries <= journal.deltas.size())
                journal.place = std::max(journal.place.value_or(0), save.entries);
    }
    // The newest journal with changes first: one that holds nothing beyond the
    // file must not stand for the file while another that does goes (two tabs
    // on one file each kept one).
    std::sort(journals.begin(), journals.end(), [](const ReadJournal& a, const ReadJournal& b) {
        if (holdsChanges(a) != holdsChanges(b)) return holdsChanges(a);
        return a.started > b.started;
    });

    std::optional<Recovery> recovery;
    std::optional<std::string> chosenBase;
    for (auto& journal : journals) {
        if (journal.started < 0) {
            removeJournal(journal);
            continue;
        }
        if (recovery) {
            // An older start the chosen one took over from, left by a kill
            // between the two; another file of the same document keeps its own.
            bool supersededByChosen =
                chosenBase &&
                (journal.fileDigest == chosenBase ||
                 std::any_of(journal.saves.begin(), journal.saves.end(),
                             [&](const KnownFile& save) { return save.digest == *chosenBase; }));
            if (supersededByChosen) {
                removeJournal(journal);
            } else {
                ::close(journal.fd);
            }
            continue;
        }
        const auto from = journal.place;
        if (!from && !journal.copy) {
            // It may be another file's, of a copy saved under another name.
            ::close(journal.fd);
            continue;
        }
        Recovery found;
        found.fromFile = from.has_value();
        if (!from) found.base = std::move(journal.copy);
        found.deltas.assign(
            std::make_move_iterator(journal.deltas.begin() + static_cast<long>(from.value_or(0))),
            std::make_move_iterator(journal.deltas.end()));
        // Appending after a line a kill cut short would join the two.
        if (::ftruncate(journal.fd, static_cast<off_t>(journal.wholeLength)) != 0) {
            ::close(journal.fd);
            continue;
        }
        chosenBase = journal.fileDigest;
        auto handle = std::make_shared<Handle>();
        handle->fd = std::exchange(journal.fd, -1);
        handle->path = journal.path;
        found.journal = std::unique_ptr<EditJournal>(
            new EditJournal(std::move(handle), std::move(journal.header), MorvexDocument{}));
        found.journal->m_lines = std::move(journal.lines);
        recovery = std::move(found);
    }
    return recovery;
}

void EditJournal::resume(MorvexDocument content) {
    m_recorded = std::move(content);
}

bool EditJournal::record(const ContentView& now) {
    auto delta = takeContentDelta(m_recorded, now);
    if (!delta) return isWritten() || restore();
    auto line = writeJson(json{{"entry", std::move(*delta)}});
    if (!line) {
        // A change left out would make every later one land on the wrong content.
        giveUpFile(line.error());
        return false;
    }
    m_lines.push_back(std::move(*line));
    if (!m_handle) return restore();
    if (m_handle->append(m_lines.back() + "\n")) return true;
    giveUpFile(journalWriteError());
    return false;
}

void EditJournal::giveUpFile(Error why) {
    logFault(kJournalLog, "A change could not be journalled; the journal is kept in memory until it can be "
                          "written again: " +
                              why.message);
    if (m_handle) m_handle->remove();
    m_handle.reset();
    m_writeFailure = std::move(why);
}

bool EditJournal::restore() {
    if (m_handle) return true;
    auto handle = create(m_recorded.id, m_header, m_lines);
    if (!handle) {
        m_writeFailure = handle.error();
        return false;
    }
    m_handle = std::move(*handle);
    m_writeFailure.reset();
    logInfo(kJournalLog, "The edit journal is written again.");
    return true;
}

std::function<void(const std::string&)> EditJournal::savingNote(const fs::path& file) const {
    return [handle = m_handle, file, entries = m_lines.size()](const std::string& digest) {
        json note = {{"saved", {{"file", file.string()}, {"digest", digest}}}, {"entries", entries}};
        if (auto line = writeJson(note); !handle || !line || !handle->appendNote(*line + "\n", digest))
            logInfo(kJournalLog, "A save could not be noted in the edit journal.");
    };
}

void EditJournal::rebaseOnFile(FileBase base, std::size_t entries, bool keepPrevious) {
    entries = std::min(entries, m_lines.size());
    std::vector<std::string> later(m_lines.begin() + static_cast<long>(entries), m_lines.end());
    auto header = fileBaseHeader(m_recorded.id, base);
    auto handle = create(m_recorded.id, header, later);
    // The file as it is still leads to the content when it knows the save;
    // its lines and the counts of its notes go on as they were.
    if (!handle && m_handle && m_handle->hasNoted(base.digest))
        return logInfo(kJournalLog, "The edit journal could not start again on the saved file.");
    // Otherwise what memory keeps starts on the saved file, to be written whole once it can.
    m_header = std::move(header);
    m_lines = std::move(later);
    if (!handle) return giveUpFile(handle.error());
    if (m_handle && keepPrevious && entries > 0) {
        // Of the files left behind, the newest that holds changes is the one a kill needs.
        if (m_previous) m_previous->remove();
        m_previous = std::move(m_handle);
    } else if (m_handle) {
        m_handle->remove();
    }
    m_handle = std::move(*handle);
    m_writeFailure.reset();
}

void EditJournal::releasePrevious() {
    if (m_previous) m_previous->remove();
    m_previous.reset();
}

void EditJournal::discard() {
    releasePrevious();
    if (m_handle) m_handle->remove();
}

std::vector<LeftJournal> leftJournals() {
    std::vector<std::pair<double, LeftJournal>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(EditJournal::directory(), error)) {
        auto name = entry.path().filename().string();
        auto documentID = Uuid::parse(name.substr(0, name.find('.')));
        if (!documentID || !name.ends_with(kJournalExtension)) continue;
        auto journal = readJournal(entry.path(), *documentID);
        if (!journal) continue;
        // The newest file it knows that still holds what it knew.
        std::optional<fs::path> file;
        std::vector<KnownFile> places = journal->saves;
        if (journal->baseFile) places.insert(places.begin(), {*journal->baseFile, *journal->fileDigest, 0});
        for (auto place = places.rbegin(); place != places.rend() && !file; ++place) {
            auto bytes = readFile(place->file);
            if (bytes && sha256Hex(*bytes) == place->digest) file = place->file;
        }
        // Nothing to bring back, or no way to: such a journal only piles up.
        if (journal->started < 0 || journal->deltas.empty() || (!file && !journal->copy)) {
            removeJournal(*journal);
            continue;
        }
        ::close(journal->fd);
        bool newer = true;
        for (auto& [started, left] : found) {
            if (left.documentID != *documentID) continue;
            if (started >= journal->started)
                newer = false;
            else
                left = {};
        }
        if (newer) found.emplace_back(journal->started, LeftJournal{*documentID, file});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<LeftJournal> left;
    for (auto& [started, journal] : found)
        if (journal.documentID != Uuid()) left.push_back(std::move(journal));
    return left;
}

} // namespace morvex
