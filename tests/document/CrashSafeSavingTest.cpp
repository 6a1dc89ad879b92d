// Kills a process that keeps saving a large document, at random moments, and
// checks after every kill that the document file and its recovery copies hold
// a whole version, byte for byte, and that the next open sweeps what the
// killed save left beside the file. Then kills a process that keeps editing
// a document, at random moments after edits it acknowledged, and checks that
// opening the document again brings every one of them back.
//
// The saving process is a fork of the test that reports through a pipe what
// it is about to write and what it has written: "S <digest>" / "s <digest>"
// for the document, "R <digest> <path>" / "r <digest> <path>" for a recovery
// copy ("-" for a copy whose name is not chosen yet). MORVEX_CRASH_SEED
// repeats a run.

#include "document/CanvasEditSnapshot.h"
#include "document/CanvasModel.h"
#include "document/DocumentCoding.h"
#include "document/DocumentPaths.h"
#include "document/DocumentPortability.h"
#include "platform/AtomicFile.h"
#include "platform/ManualMainQueue.h"
#include "platform/Sha256.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DocumentFixtures.h"
#include "tests/support/FileSyncWait.h"
#include "tests/support/TempHome.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvex;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers every save is many times slower: the same proof on a
// smaller document with fewer kills keeps the sanitizer run within its time,
// and the full proof runs in the ordinary build.
constexpr int kItems = 1'000;
constexpr int kKills = 20;
#else
constexpr int kItems = 10'000;
constexpr int kKills = 100;
#endif
constexpr int kPages = 4;

// 10,000 stories over a few pages, a comment on every tenth.
std::string largeDocumentBytes() {
    MorvexDocument document;
    document.id = Uuid::random();
    document.title = "Crash";
    for (int p = 0; p < kPages; ++p)
        document.pages.push_back(CanvasPage{Uuid::random(), "Page " + std::to_string(p)});
    for (int i = 0; i < kItems; ++i) {
        auto item = test::story("Item " + std::to_string(i), (i % 100) * 400.0, (i / 100) * 300.0, 375, 240);
        item.pageID = document.pages[static_cast<std::size_t>(i % kPages)].id;
        if (i % 10 == 0) document.comments.push_back(test::commentOn(item.id, "Note " + std::to_string(i)));
        document.items.push_back(std::move(item));
    }
    return *encodeMorvexDocument(document, DocumentLayout::pretty);
}

// Whether `name` is a save temporary (".<file>.XXXXXX") of any file.
bool isSaveTemporary(const std::string& name) {
    return name.starts_with(".") && name.size() > 8 && name[name.size() - 7] == '.';
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        files.push_back(entry.path());
    return files;
}

std::string digestOf(const fs::path& file) {
    auto bytes = readFile(file);
    return bytes ? sha256Hex(*bytes) : "unreadable: " + bytes.error().message;
}

// ---- The saving process

class Reporter {
  public:
    explicit Reporter(int fd) : m_fd(fd) {}
    // Each line is one write below the pipe's atomic size, so a kill never tears a line.
    void line(const std::string& text) const {
        const std::string whole = text + "\n";
        if (::write(m_fd, whole.data(), whole.size()) != static_cast<ssize_t>(whole.size())) ::_exit(4);
    }
    [[noreturn]] void fail(const std::string& why) const {
        line("E " + why);
        ::_exit(3);
    }

  private:
    int m_fd;
};

// The bytes the model's save writes for `file`; checked against the file
// after every save, so a drift here fails the test instead of weakening it.
std::string expectedFileBytes(const CanvasModel& model, const fs::path& file) {
    auto document = model.sessionDocument();
    document.title = fileStem(file);
    return *encodeMorvexDocument(DocumentPortability::shared(document, file), DocumentLayout::pretty);
}

// Edits, then saves, autosaves or keeps a recovery copy, as the application
// does, until killed.
[[noreturn]] void keepSaving(CanvasModel& model, ManualMainQueue& queue, const fs::path& file, unsigned seed,
                             const Reporter& report) {
    std::mt19937 random(seed);
    std::optional<Uuid> extra;
    for (int edit = 0; edit < 100'000; ++edit) {
        model.setCanvasGlobals({{"edit", std::to_string(seed) + "-" + std::to_string(edit)}});
        // Items come and go so that versions differ in length too.
        if (extra) {
            model.remove({*extra});
            extra.reset();
        } else {
            extra = model.add(test::story("Extra " + std::to_string(edit), 0, 0, 100 + edit, 100), false);
        }
        switch (random() % 3) {
        case 0:
        case 1: {
            const bool explicitSave = random() % 2 == 0;
            const std::string digest = sha256Hex(expectedFileBytes(model, file));
            report.line("S " + digest);
            if (explicitSave) {
                if (auto saved = model.save(); !saved) report.fail("save: " + saved.error().message);
            } else {
                // The autosave writes on a worker and reports through the queue.
                queue.advance(std::chrono::seconds(1));
                if (!test::waitForSaves(model, queue) || model.isDirty())
                    report.fail("the autosave did not run");
            }
            if (digestOf(file) != digest) report.fail("the saved file is not what was expected");
            report.line("s " + digest);
            break;
        }
        default: {
            auto& sync = model.fileSync();
            const std::string digest =
                sha256Hex(*encodeMorvexDocument(model.sessionDocument(), DocumentLayout::pretty));
            report.line("R " + digest + " " + (sync.recoveryURL() ? sync.recoveryURL()->string() : "-"));
            sync.preserveLocalWork();
            if (sync.recoveryError() || !sync.recoveryURL()) report.fail("the recovery copy was not written");
            if (digestOf(*sync.recoveryURL()) != digest)
                report.fail("the recovery copy is not what was expected");
            report.line("r " + digest + " " + sync.recoveryURL()->string());
            break;
        }
        }
    }
    ::_exit(0);
}

// ---- The checking process

struct Reports {
    std::optional<std::string> documentWriting;
    std::optional<std::string> documentWritten;
    // What each recovery copy last held in full, and the one being written.
    std::map<std::string, std::string> recoveryWritten;
    std::optional<std::pair<std::string, std::string>> recoveryWriting; // path or "-", digest
    std::optional<std::string> failure;
};

// Reads the saving process's lines as they come.
class ReportChannel {
  public:
    explicit ReportChannel(int fd) : m_fd(fd) {}
    // Waits until `count` writes have begun; false when the process ended first.
    bool awaitWritesBegun(int count) {
        std::size_t scanned = 0;
        for (int begun = 0;;) {
            for (std::size_t end; (end = m_text.find('\n', scanned)) != std::string::npos;
                 scanned = end + 1) {
                if (m_text[scanned] == 'E') return false;
                if ((m_text[scanned] == 'S' || m_text[scanned] == 'R') && ++begun == count) return true;
            }
            if (!readSome()) return false;
        }
    }
    // Everything up to the end of the process.
    const std::string& rest() {
        while (readSome()) {
        }
        return m_text;
    }

  private:
    bool readSome() {
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            m_text.append(buffer, static_cast<std::size_t>(count));
            return true;
        }
    }

    int m_fd;
    std::string m_text;
};

// Sees save temporaries appear in the watched folders, to aim a kill at the
// short stretch between writing one and renaming it over the file.
class TemporaryWatch {
  public:
    explicit TemporaryWatch(const std::vector<fs::path>& folders) : m_fd(::inotify_init1(IN_CLOEXEC)) {
        for (const auto& folder : folders)
            ::inotify_add_watch(m_fd, folder.c_str(), IN_CREATE);
    }
    ~TemporaryWatch() { ::close(m_fd); }
    TemporaryWatch(const TemporaryWatch&) = delete;
    TemporaryWatch& operator=(const TemporaryWatch&) = delete;

    // Waits until `count` temporaries were made; false after a few quiet seconds.
    bool awaitTemporaries(int count) {
        alignas(inotify_event) char buffer[4096];
        for (int made = 0;;) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 5000) <= 0) return false;
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && isSaveTemporary(event->name) && ++made == count) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    int m_fd;
};

Reports parseReports(const std::string& all) {
    Reports reports;
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = all.substr(start, end - start);
        const std::string rest = line.size() > 2 ? line.substr(2) : "";
        const std::string digest = rest.substr(0, rest.find(' '));
        const std::string path = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
        switch (line[0]) {
        case 'S':
            reports.documentWriting = digest;
            break;
        case 's':
            reports.documentWritten = digest;
            reports.documentWriting.reset();
            break;
        case 'R':
            reports.recoveryWriting = {path, digest};
            break;
        case 'r':
            reports.recoveryWritten[path] = digest;
            reports.recoveryWriting.reset();
            break;
        case 'E':
            reports.failure = rest;
            break;
        }
    }
    return reports;
}

// A child that runs `work` with the writing end of a pipe and dies with this
// process; answers it and the reading end, or -1 for both when it could not be made.
std::pair<pid_t, int> forkReporting(const std::function<void(int)>& work) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return {-1, -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(channel[0]);
        work(channel[1]);
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return {-1, -1};
    }
    return {child, channel[0]};
}

unsigned chosenSeed() {
    if (const char* given = std::getenv("MORVEX_CRASH_SEED")) return static_cast<unsigned>(std::stoul(given));
    return std::random_device{}();
}

TEST(CrashSafeSavingTest, KilledSavesLeaveAWholeVersionOfTheDocumentAndItsRecoveryCopies) {
    test::TempHome home;
    const fs::path folder = home.root() / "Documents";
    const fs::path file = folder / "Crash.morvex";
    ASSERT_TRUE(ensureDirectory(folder));
    ASSERT_TRUE(writeFileAtomically(file, largeDocumentBytes()));
    const fs::path recovery = DocumentFileSync::recoveryDirectory();

    const unsigned seed = chosenSeed();
    std::cout << "MORVEX_CRASH_SEED=" << seed << std::endl;
    SCOPED_TRACE("MORVEX_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    // How long one save takes here.
    std::chrono::microseconds cycle{};
    {
        ManualMainQueue queue;
        CanvasModel model{queue};
        ASSERT_TRUE(model.open(file));
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(model.save());
        cycle =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    }
    const auto writeStarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(writeFileAtomically(folder / "Scratch.morvex", readFile(file).value()));
    const auto writing = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - writeStarted);
    fs::remove(folder / "Scratch.morvex");
    std::uniform_int_distribution<int> writesBefore(1, 2);
    std::uniform_int_distribution<std::int64_t> saveDelay(0, cycle.count());
    std::uniform_int_distribution<std::int64_t> writeDelay(0, writing.count());

    std::string documentDigest = digestOf(file);
    int killedWhileSaving = 0;
    int foundNewVersion = 0;
    std::set<std::string> leftovers;
    int killedWhileKeepingCopy = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        ManualMainQueue queue;
        CanvasModel model{queue};
        for (const auto& leftover : filesIn(folder))
            if (isSaveTemporary(leftover.filename().string())) leftovers.insert(leftover);
        ASSERT_TRUE(model.open(file));
        for (const auto& leftover : filesIn(folder))
            ASSERT_FALSE(isSaveTemporary(leftover.filename().string()))
                << leftover << " survived the open after a killed save";

        ASSERT_TRUE(ensureDirectory(recovery));
        TemporaryWatch watch({folder, recovery});
        const auto [child, reading] = forkReporting([&](int fd) {
            keepSaving(model, queue, file, seed + static_cast<unsigned>(kill), Reporter(fd));
        });
        ASSERT_GE(child, 0);
        // Half the kills land anywhere inside one of the first saves, the
        // others between making a temporary and putting it in place.
        ReportChannel channelIn(reading);
        if (kill % 2 == 0) {
            if (channelIn.awaitWritesBegun(writesBefore(random)))
                std::this_thread::sleep_for(std::chrono::microseconds(saveDelay(random)));
        } else if (watch.awaitTemporaries(writesBefore(random))) {
            std::this_thread::sleep_for(std::chrono::microseconds(writeDelay(random)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const Reports reports = parseReports(channelIn.rest());
        ::close(reading);
        ASSERT_FALSE(reports.failure) << *reports.failure;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving process ended before it was killed";

        // The document: the last version saved in full, or the one being written.
        if (reports.documentWritten) documentDigest = *reports.documentWritten;
        const std::string found = digestOf(file);
        if (reports.documentWriting) ++killedWhileSaving;
        if (found != documentDigest) {
            ASSERT_EQ(found, reports.documentWriting.value_or("no save was under way"))
                << "the document is neither the last saved version nor the one being written";
            ++foundNewVersion;
        }
        documentDigest = found;

        // Recovery copies: each whole, a new one only when its first write was under way.
        if (reports.recoveryWriting) ++killedWhileKeepingCopy;
        int unnamed = 0;
        int temporaries = 0;
        for (const auto& copy : filesIn(recovery)) {
            if (isSaveTemporary(copy.filename().string())) {
                ++temporaries;
                leftovers.insert(copy);
                continue;
            }
            const auto& writing = reports.recoveryWriting;
            std::set<std::string> allowed;
            if (auto known = reports.recoveryWritten.find(copy.string());
                known != reports.recoveryWritten.end())
                allowed.insert(known->second);
            if (writing && writing->first == copy.string()) allowed.insert(writing->second);
            if (allowed.empty() && writing && writing->first == "-") {
                allowed.insert(writing->second);
                ++unnamed;
            }
            EXPECT_TRUE(allowed.contains(digestOf(copy))) << copy << " is not a whole recovery copy";
        }
        EXPECT_LE(unnamed, 1);
        // A finished copy sweeps what killed ones left; only one may be under way since.
        if (!reports.recoveryWritten.empty()) {
            EXPECT_LE(temporaries, 1) << "killed copies' temporaries pile up";
        }
        // Checked copies are removed so they do not pile up over the run; temporaries stay for the sweep.
        for (const auto& copy : filesIn(recovery))
            if (!isSaveTemporary(copy.filename().string())) fs::remove(copy);
    }

    ManualMainQueue queue;
    CanvasModel model{queue};
    ASSERT_TRUE(model.open(file)) << "the document no longer opens";
    EXPECT_GE(model.allItems().size(), static_cast<std::size_t>(kItems));
    for (const auto& leftover : filesIn(folder))
        EXPECT_FALSE(isSaveTemporary(leftover.filename().string())) << leftover;
    std::cout << killedWhileSaving << " of " << kKills << " kills came while a save was under way; "
              << foundNewVersion << " found the new version in place, " << leftovers.size()
              << " temporaries were left by killed writes; " << killedWhileKeepingCopy
              << " came while a recovery copy was being written" << std::endl;
    // Without kills inside saves this proves nothing.
    EXPECT_GE(killedWhileSaving, kKills / 10);
}

// ---- Acknowledged edits

int numberFromEnvironment(const char* name, int fallback) {
    const char* given = std::getenv(name);
    return given ? std::stoi(given) : fallback;
}

// The id of the `index`-th item of the selected page, counted round.
Uuid itemOfSelectedPage(const CanvasModel& model, std::size_t index) {
    std::vector<const CanvasNode*> shown;
    for (const auto& item : model.allItems())
        if (model.resolvedPageID(item) == model.selectedPageID()) shown.push_back(&item);
    return shown[index % shown.size()]->id;
}

// Edit `n` of the run `seed`: it depends only on them and on the content, so
// replaying a run on the same content makes the same edits.
void makeEdit(CanvasModel& model, unsigned seed, int n) {
    std::mt19937 random(seed * 7919u + static_cast<unsigned>(n));
    const std::size_t pick = random();
    switch (random() % 6) {
    case 0:
    case 1:
        // As the edit road of a moved frame ends.
        model.updateFrame(itemOfSelectedPage(model, pick), {.x = double(random() % 40'000), .y = double(n)});
        model.commitCanvasEdit();
        break;
    case 2: {
        auto item = test::story("Added " + std::to_string(n), double(n), 0, 200, 100);
        std::array<std::uint8_t, 16> id{};
        for (auto& byte : id)
            byte = static_cast<std::uint8_t>(random());
        item.id = Uuid(id);
        model.add(std::move(item), false);
        break;
    }
    case 3:
        model.remove({itemOfSelectedPage(model, pick)});
        break;
    case 4:
        model.setCanvasGlobals({{"edit", std::to_string(seed) + "-" + std::to_string(n)}});
        break;
    default:
        model.updateTitle(itemOfSelectedPage(model, pick), "Renamed " + std::to_string(n));
        break;
    }
}

std::string contentDigest(const CanvasModel& model) {
    return sha256Hex(encodeCanvasEditSnapshot(model.snapshot()).value_or("unencodable"));
}

// Edits the document and says so after each edit, as an agent's tool answers,
// saving and autosaving in between, until killed. A process started afresh
// (see ChildRole): it opens the document itself, which a forked process may
// not, as GLib's file monitors are already at work in the test's.
[[noreturn]] void keepEditing(const fs::path& file, unsigned seed, int fd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ManualMainQueue queue;
    auto* model = new CanvasModel(queue);
    model->keepEditJournal();
    if (!model->open(file)) ::_exit(3);
    std::mt19937 random(seed);
    for (int n = 1;; ++n) {
        makeEdit(*model, seed, n);
        const std::string line = "A " + std::to_string(n) + "\n";
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
        switch (random() % 4) {
        case 0:
            // The autosave falls due and writes on its worker.
            queue.advance(std::chrono::milliseconds(400));
            break;
        case 1:
            queue.runPending();
            break;
        case 2:
            if (!model->save()) ::_exit(5);
            break;
        default:
            break;
        }
    }
}

const test::ChildRole kEditingChild("keep-editing", []() -> int {
    keepEditing(std::getenv("MORVEX_EDIT_FILE"),
                static_cast<unsigned>(std::stoul(std::getenv("MORVEX_EDIT_SEED"))),
                std::stoi(std::getenv("MORVEX_EDIT_FD")));
});

// Reads "A <n>" lines until `count` came or the process ended; answers the last n.
int acknowledgedEdits(int fd, int count) {
    std::string text;
    int last = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return last;
        text.append(buffer, static_cast<std::size_t>(read));
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
            if (text[0] == 'A') last = std::stoi(text.substr(2, end - 2));
        if (count > 0 && last >= count) return last;
    }
}

TEST(CrashSafeSavingTest, KilledAfterAcknowledgedEditsTheDocumentComesBackWithEveryOne) {
    // A few kills here; MORVEX_JOURNAL_KILLS and MORVEX_JOURNAL_ITEMS make the long runs.
#if defined(__SANITIZE_ADDRESS__)
    const int items = numberFromEnvironment("MORVEX_JOURNAL_ITEMS", 200);
#else
    const int items = numberFromEnvironment("MORVEX_JOURNAL_ITEMS", 1'000);
#endif
    const int kills = numberFromEnvironment("MORVEX_JOURNAL_KILLS", 6);
    test::TempHome home;
    const fs::path folder = home.root() / "Documents";
    const fs::path file = folder / "Edits.morvex";
    const fs::path start = folder / "Start.morvex";
    ASSERT_TRUE(ensureDirectory(folder));
    {
        MorvexDocument document;
        document.id = Uuid::random();
        document.title = "Edits";
        document.pages = {CanvasPage::initial()};
        for (int i = 0; i < items; ++i)
            document.items.push_back(
                test::story("Item " + std::to_string(i), (i % 100) * 400.0, (i / 100) * 300.0));
        ASSERT_TRUE(writeFileAtomically(file, *encodeMorvexDocument(document, DocumentLayout::pretty)));
    }
    const unsigned seed = chosenSeed();
    std::cout << "MORVEX_CRASH_SEED=" << seed << std::endl;
    SCOPED_TRACE("MORVEX_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> editsBefore(1, 40);
    std::uniform_int_distribution<int> delay(0, 20'000);

    int lost = 0;
    int beyond = 0;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const unsigned runSeed = seed + static_cast<unsigned>(kill);
        ASSERT_TRUE(writeFileAtomically(start, readFile(file).value()));
        int channel[2];
        ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0);
        const pid_t child = test::startChild("keep-editing",
                                             {"MORVEX_EDIT_FILE=" + file.string(),
                                              "MORVEX_EDIT_SEED=" + std::to_string(runSeed),
                                              "MORVEX_EDIT_FD=" + std::to_string(channel[1])},
                                             channel[1]);
        ::close(channel[1]);
        const int reading = channel[0];
        ASSERT_GT(child, 0);
        const int beforeKill = acknowledgedEdits(reading, editsBefore(random));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // What was said before the kill, the last of it included.
        const int acknowledged = std::max(beforeKill, acknowledgedEdits(reading, 0));
        ::close(reading);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the editing process ended by itself";

        // The same edits made again on the content the run started from.
        ManualMainQueue replayQueue;
        CanvasModel replay{replayQueue};
        ASSERT_TRUE(replay.open(start));
        for (int n = 1; n <= acknowledged; ++n)
            makeEdit(replay, runSeed, n);
        const std::string expected = contentDigest(replay);
        makeEdit(replay, runSeed, acknowledged + 1);
        const std::string oneFurther = contentDigest(replay);

        ManualMainQueue queue;
        CanvasModel recovered{queue};
        recovered.keepEditJournal();
        ASSERT_TRUE(recovered.open(file));
        const std::string found = contentDigest(recovered);
        // The edit under way when the kill came may have been kept too.
        if (found == oneFurther) ++beyond;
        if (found != expected && found != oneFurther) ++lost;
        EXPECT_TRUE(found == expected || found == oneFurther)
            << acknowledged << " acknowledged edits, and the document came back without some of them";
        EXPECT_TRUE(recovered.fileSync().acceptsEdits());
        ASSERT_TRUE(recovered.save()) << "what came back can be saved";
    }
    std::cout << kills << " kills after acknowledged edits at " << items << " items: " << lost << " lost, "
              << beyond << " kept the edit under way" << std::endl;
}

} // namespace
