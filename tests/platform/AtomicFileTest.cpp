#include "platform/AtomicFile.h"

#include "tests/support/TempHome.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace morvex {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(AtomicFileTest, ReplacesContentsAndKeepsPermissions) {
    test::TempHome home;
    const fs::path file = home.root() / "notes.json";
    const std::string binary("first\0second\xff", 14);

    ASSERT_TRUE(writeFileAtomically(file, binary));
    EXPECT_EQ(permissions(file), 0644u);
    EXPECT_EQ(readFile(file).value(), binary);

    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(writeFileAtomically(file, "replaced"));
    EXPECT_EQ(readFile(file).value(), "replaced");
    EXPECT_EQ(permissions(file), 0600u);

    ASSERT_TRUE(writeFileAtomically(file, ""));
    EXPECT_EQ(readFile(file).value(), "");
    EXPECT_EQ(namesIn(home.root()), (std::set<std::string>{"notes.json"}));
}

// A save that finds its bytes in the file syncs it where it is; a file gone
// meanwhile fails that save rather than passing it for stored.
TEST(AtomicFileTest, SyncingInPlaceKeepsTheFileAndFailsWhenItIsGone) {
    test::TempHome home;
    const fs::path file = home.root() / "notes.json";
    ASSERT_TRUE(writeFileAtomically(file, "kept"));
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ASSERT_TRUE(syncFileInPlace(file));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(file).value(), "kept");

    auto gone = syncFileInPlace(home.root() / "gone.json");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, "file.unwritable");
    EXPECT_NE(gone.error().message.find("gone.json"), std::string::npos);
}

// Descriptors of this process still on a file whose last name is gone.
int descriptorsOnRemovedFiles() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored).string().ends_with(" (deleted)")) ++count;
    }
    return count;
}

TEST(AtomicFileTest, ALargeReplacedVersionIsReleasedAfterTheSave) {
    test::TempHome home;
    const fs::path file = home.root() / "large.morvex";
    const std::string first(3 << 20, 'a'), second(3 << 20, 'b');
    const int before = descriptorsOnRemovedFiles();

    ASSERT_TRUE(writeFileAtomically(file, first));
    ASSERT_TRUE(writeFileAtomically(file, second));
    ASSERT_TRUE(writeFileAtomically(file, first));

    EXPECT_EQ(readFile(file).value(), first);
    EXPECT_EQ(namesIn(home.root()), (std::set<std::string>{"large.morvex"}));
    // The old versions' space must come back: nothing may keep them open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (descriptorsOnRemovedFiles() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(descriptorsOnRemovedFiles(), before);
}

TEST(AtomicFileTest, FailedWriteLeavesWhatWasThereAndNoTemporaryFile) {
    test::TempHome home;
    const fs::path blocker = home.root() / "blocker";
    ASSERT_TRUE(writeFileAtomically(blocker, "plain file"));
    const fs::path occupied = home.root() / "occupied";
    fs::create_directory(occupied);
    ASSERT_TRUE(writeFileAtomically(occupied / "inside", "kept"));

    struct Case {
        const char* name;
        fs::path target;
        const char* survivor;
    };
    const Case cases[] = {
        {"parent is a regular file", blocker / "child.json", "Nothing was written to disk."},
        {"parent is missing", home.root() / "missing" / "child.json", "Nothing was written to disk."},
        // The temporary file is made and written before the rename fails.
        {"target is a folder", occupied, "The previous version on disk is unchanged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = writeFileAtomically(c.target, "new");
        ASSERT_FALSE(result);
        const auto& message = result.error().message;
        EXPECT_NE(message.find("\u201C" + c.target.filename().string() + "\u201D"), std::string::npos)
            << message;
        EXPECT_TRUE(message.ends_with(c.survivor)) << message;
        EXPECT_EQ(namesIn(home.root()), (std::set<std::string>{"blocker", "occupied"}));
    }
    EXPECT_EQ(readFile(blocker).value(), "plain file");
    EXPECT_EQ(readFile(occupied / "inside").value(), "kept");
}

// A save killed between writing its temporary and renaming it leaves the
// temporary for good; the next open or save of that document sweeps it at
// once, however young, and nothing else.
TEST(AtomicFileTest, StaleTemporariesOfTheDocumentAreSweptAndNothingElse) {
    test::TempHome home;
    const fs::path document = home.root() / "Board.morvex";
    ASSERT_TRUE(writeFileAtomically(document, "{}"));
    auto make = [&](const std::string& name, bool old) {
        const fs::path path = home.root() / name;
        ASSERT_TRUE(writeFileAtomically(path, "partial"));
        if (old) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    make(".Board.morvex.a1B2c3", true);  // stale: swept
    make(".Board.morvex.Kk7Jj6", false); // just abandoned: swept too
    make(".Board.morvex.Zz9Yy8", true);  // a save still running elsewhere, held below
    const int running = ::open((home.root() / ".Board.morvex.Zz9Yy8").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);
    make(".Board.morvex.a1B2c", true);  // not the temporary pattern
    make(".Board.morvex.a1-2c3", true); // not the temporary pattern
    make(".Other.morvex.a1B2c3", true); // another document's
    make("Board.morvex.a1B2c3", true);  // not hidden
    fs::create_directory(home.root() / ".Board.morvex.folder");

    EXPECT_EQ(removeStaleSaveTemporaries(document), 2);
    ::close(running);
    EXPECT_EQ(namesIn(home.root()),
              (std::set<std::string>{"Board.morvex", ".Board.morvex.Zz9Yy8", ".Board.morvex.a1B2c",
                                     ".Board.morvex.a1-2c3", ".Other.morvex.a1B2c3", "Board.morvex.a1B2c3",
                                     ".Board.morvex.folder"}));
    EXPECT_EQ(removeStaleSaveTemporaries(home.root() / "missing" / "Board.morvex"), 0)
        << "no folder, no failure";
}

// In a folder of the application's own, a killed save's temporary goes even
// when its file was never written; a running save's stays.
TEST(AtomicFileTest, AbandonedTemporariesOfAnyFileInAFolderAreSwept) {
    test::TempHome home;
    for (const auto* name : {".Gone-1.morvex.a1B2c3", ".Kept.morvex.Zz9Yy8", "Kept.morvex", ".hidden"})
        ASSERT_TRUE(writeFileAtomically(home.root() / name, "partial"));
    const int running = ::open((home.root() / ".Kept.morvex.Zz9Yy8").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(removeStaleSaveTemporariesIn(home.root()), 1);
    ::close(running);
    EXPECT_EQ(namesIn(home.root()), (std::set<std::string>{".Kept.morvex.Zz9Yy8", "Kept.morvex", ".hidden"}));
}

// A sweep that runs while another save of the same folder has just made its
// temporary must not take that temporary away: the save would then fail
// although nothing about its file was wrong.
TEST(AtomicFileTest, SavesBesideARunningSweepAllSucceed) {
    test::TempHome home;
    const fs::path document = home.root() / "Board.morvex";
    std::atomic<bool> saving = true;
    std::thread sweeper([&] {
        while (saving)
            removeStaleSaveTemporaries(document);
    });
    int failures = 0;
    for (int round = 0; round < 3000; ++round)
        if (!writeFileAtomically(document, "{}")) ++failures;
    saving = false;
    sweeper.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(namesIn(home.root()), (std::set<std::string>{"Board.morvex"}));
}

TEST(AtomicFileTest, ReadFailuresAreToldApart) {
    test::TempHome home;
    auto missing = readFile(home.root() / "absent.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "file.missing");
    EXPECT_NE(missing.error().message.find("\u201Cabsent.txt\u201D"), std::string::npos);

    auto folder = readFile(home.root());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, "file.unreadable");
}

// Plain files are read in one go by their stated size, anything else in
// growing steps; a limit holds either way.
TEST(AtomicFileTest, FilesOfEveryKindAreReadWholeWithinTheirLimit) {
    test::TempHome home;
    std::string bytes(300'001, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    auto plain = home.root() / "plain.txt";
    ASSERT_TRUE(writeFileAtomically(plain, bytes));
    EXPECT_EQ(readFile(plain).value(), bytes);
    EXPECT_EQ(readFile(plain, bytes.size()).value(), bytes);
    auto over = readFile(plain, bytes.size() - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, "file.tooLarge");

    auto pipe = home.root() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
        int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (std::size_t done = 0; done < bytes.size();) {
            auto written = ::write(fd, bytes.data() + done, std::min<std::size_t>(4096, bytes.size() - done));
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        ::close(fd);
    });
    auto piped = readFile(pipe);
    writer.join();
    ASSERT_TRUE(piped);
    EXPECT_EQ(*piped, bytes);
}

// Large files are written in pieces and read in ranges at once: every byte
// must land in its place at sizes on and around those pieces' edges.
TEST(AtomicFileTest, LargeFilesComeBackByteExactAtSizesAroundTheirPieces) {
    test::TempHome home;
    const fs::path file = home.root() / "large.morvex";
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (std::size_t size : {2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 5 * kMiB + 3}) {
        std::string bytes(size, '\0');
        // No two neighbouring pieces alike, so a misplaced one shows.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 31 + i / kMiB) % 251);
        ASSERT_TRUE(writeFileAtomically(file, bytes)) << size;
        auto read = readFile(file, size);
        ASSERT_TRUE(read) << size;
        EXPECT_TRUE(*read == bytes) << "a file of " << size << " bytes came back changed";
        auto over = readFile(file, size - 1);
        ASSERT_FALSE(over) << size;
        EXPECT_EQ(over.error().code, "file.tooLarge");
    }
}

TEST(AtomicFileTest, EnsureDirectoryMakesParentsAndAcceptsExistingFolders) {
    test::TempHome home;
    const fs::path nested = home.root() / "a" / "b" / "c";
    ASSERT_TRUE(ensureDirectory(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(ensureDirectory(nested));

    ASSERT_TRUE(writeFileAtomically(home.root() / "file", "x"));
    EXPECT_FALSE(ensureDirectory(home.root() / "file" / "below"));
}

} // namespace
} // namespace morvex
