/*
 * Tests how AgentAttachment copies files into the private folder of a thread: names, permissions,
 * refused sources, a linked target folder and the background variant. Each test has its own
 * temporary home, with an outside folder for the sources and a history path from which the target
 * folder is derived. SetUp only computes that target and does not create it, so a test that finds
 * it there knows that the copy made it.
 */
#include "agent/AgentAttachment.h"

#include "tests/agent/AgentTestSupport.h"
#include "tests/support/TempHome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {
namespace {

class AgentAttachmentTest : public testing::Test {
  protected:
    void SetUp() override {
        outside = home.root() / "outside";
        std::filesystem::create_directories(outside);
        historyURL = home.root() / "AgentThreads" / (document.toString() + ".json");
        folder = AgentAttachment::folder(historyURL, thread);
    }

    static unsigned mode(const std::filesystem::path& path) {
        // lstat reports on the entry itself and does not follow a link. The check is an EXPECT
        // because a fatal assertion cannot be used in a function that returns a value; after a
        // failure the zeroed struct gives mode 0.
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode & 0777;
    }

    test::TempHome home;
    Uuid document = Uuid::random();
    Uuid thread = Uuid::random();
    std::filesystem::path outside;
    std::filesystem::path historyURL;
    std::filesystem::path folder;
};

TEST_F(AgentAttachmentTest, CopiesIntoThePrivateFolderOfTheThread) {
    test::writeText(outside / "notes.md", "# Plan\n");
    auto copy = AgentAttachment::copy(outside / "notes.md", folder);
    ASSERT_TRUE(copy) << copy.error().message;

    // The history path without its ".json" names the folder of the document, and the thread adds
    // one level below it.
    EXPECT_EQ(folder, home.root() / "AgentThreads" / document.toString() / thread.toString());
    EXPECT_EQ(copy->path, folder / "notes.md");
    // Six characters and the line feed make 7 bytes.
    EXPECT_EQ(copy->size, 7u);
    EXPECT_EQ(test::readText(copy->path), "# Plan\n");
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(folder.parent_path()), 0700u);
    EXPECT_EQ(mode(copy->path), 0600u);
    EXPECT_EQ(copy->promptLine(), "Attached file “notes.md”: " + copy->path.string());

    // The same name again keeps the first copy and numbers the second.
    test::writeText(outside / "notes.md", "# Plan 2\n");
    auto second = AgentAttachment::copy(outside / "notes.md", folder);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, folder / "notes 2.md");
    EXPECT_EQ(test::readText(folder / "notes.md"), "# Plan\n");
}

TEST_F(AgentAttachmentTest, RefusesWhatIsNotARegularFileWithinTheLimit) {
    // The target of the link is a regular file that would be accepted, so the refusal can only be
    // due to the link.
    test::writeText(outside / "secret.txt", "secret");
    std::filesystem::create_symlink(outside / "secret.txt", outside / "link.txt");
    std::filesystem::create_directories(outside / "folder");
    // Opening a pipe for reading normally blocks until a writer appears, so a copy that did so
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo((outside / "pipe").c_str(), 0600), 0);
    {
        // Sparse: the size is what counts, not the blocks on disk.
        int fd = ::open((outside / "large.bin").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // One byte over the limit is the smallest size that has to be refused.
        ASSERT_EQ(::ftruncate(fd, AgentAttachment::kSizeLimit + 1), 0);
        ::close(fd);
    }
    struct Case {
        std::string name;
        std::filesystem::path source;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a symbolic link", outside / "link.txt", "it is a symbolic link."},
        {"a folder", outside / "folder", "it is not a file."},
        {"a pipe, without waiting for a writer", outside / "pipe", "it is not a file."},
        {"a device", "/dev/zero", "it is not a file."},
        {"a file over the limit", outside / "large.bin", "it is larger than 10 MB."},
        {"a missing file", outside / "gone.txt", "No such file or directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto copy = AgentAttachment::copy(c.source, folder);
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.error().message,
                  "Morvex couldn’t attach “" + c.source.filename().string() + "”: " + c.reason);
    }
    // Nothing was copied, not even a partial file.
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

TEST_F(AgentAttachmentTest, NeverWritesThroughALinkPlantedForTheFolder) {
    test::writeText(outside / "notes.md", "text");
    std::filesystem::create_directories(folder.parent_path());
    std::filesystem::create_directory_symlink(outside, folder);
    auto copy = AgentAttachment::copy(outside / "notes.md", folder);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error().message, "The attachment folder is not a folder.");
    // Only the source itself is in the folder the link leads to; a copy made through the link
    // would be a second entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
}

TEST_F(AgentAttachmentTest, CopiesInTheBackgroundAndAnswersOnTheQueue) {
    test::writeText(outside / "a.txt", "a");
    std::vector<std::filesystem::path> sources = {outside / "a.txt", outside / "missing.txt"};
    // With the two sources above, the list is two longer than the limit, so the size of the answer
    // shows that the surplus is cut off.
    for (std::size_t i = 0; i < AgentAttachment::kCountLimit; ++i)
        sources.push_back(outside / "a.txt");
    ManualMainQueue queue;
    std::optional<std::vector<Result<AgentAttachment>>> answer;
    AgentAttachment::copyInBackground(queue, sources, folder,
                                      [&](auto results) { answer = std::move(results); });
    ASSERT_TRUE(test::pumpUntil(queue, [&] { return answer.has_value(); }));
    ASSERT_EQ(answer->size(), AgentAttachment::kCountLimit);
    EXPECT_TRUE((*answer)[0]);
    // The missing file keeps its place in the answer and does not stop the others.
    EXPECT_FALSE((*answer)[1]);
}

} // namespace
} // namespace morvex
