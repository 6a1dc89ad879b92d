/*
 * Tests the path of bytes between the app and an agent process, from the lowest step up. The
 * framer cuts chunks into JSON objects, the transport reads chunks from a descriptor until the end
 * or a cancel, the pipe writer queues outgoing text, and the output reader joins reading and
 * framing for a real child process. The writer and the output reader report through a manual
 * queue, so their callbacks run only when a test pumps it. Many tests use real pipes and shells,
 * and their waits are bounded so that a hang becomes a failure.
 */
#include "agent/AgentTransport.h"

#include "agent/AgentOutputReader.h"
#include "agent/AgentPipeWriter.h"
#include "agent/ChildProcess.h"
#include "tests/agent/AgentTestSupport.h"

#include <cerrno>
#include <future>
#include <gtest/gtest.h>

namespace morvex {
namespace {

using AgentTransport::Failure;
using AgentTransport::Framer;
using AgentTransport::kFrameLimit;
using test::pumpUntil;

// A JSON object line of exactly `size` bytes, without its line feed.
std::string objectLineOfSize(std::size_t size) {
    // The text around the filler takes 8 bytes, 6 before and 2 after, so a size of 10 gives two x
    // characters. The size must be at least 8, because the unsigned subtraction would wrap around
    // below that.
    return "{\"p\":\"" + std::string(size - 8, 'x') + "\"}";
}

std::vector<std::string> dumped(const std::vector<AgentRPCMessage>& messages) {
    std::vector<std::string> texts;
    for (const auto& message : messages)
        texts.push_back(message.fields.dump());
    return texts;
}

TEST(AgentFramerTest, CutsLinesIntoObjects) {
    struct Case {
        std::string name;
        std::vector<std::string> chunks;
        // The messages each chunk completes.
        std::vector<std::vector<std::string>> expected;
        // Bytes still held for an unfinished line once all chunks are in; {"b":2} without its line
        // feed leaves 7.
        std::size_t bufferedAfter = 0;
    };
    const std::vector<Case> cases = {
        {"two messages in one chunk", {"{\"a\":1}\n{\"b\":2}\n"}, {{"{\"a\":1}", "{\"b\":2}"}}},
        {"a message over three chunks", {"{\"a\"", ":", "1}\n"}, {{}, {}, {"{\"a\":1}"}}},
        {"carriage return before the line feed", {"{\"a\":1}\r\n"}, {{"{\"a\":1}"}}},
        {"lines that are not objects are dropped",
         {"\n{oops\n[1,2]\n42\n\"text\"\n{\"a\":1}\n"},
         {{"{\"a\":1}"}}},
        {"bytes after the last line feed wait for theirs",
         {"{\"a\":1}\n{\"b\"", ":2}\n"},
         {{"{\"a\":1}"}, {"{\"b\":2}"}}},
        {"an unfinished line is never returned", {"{\"a\":1}\n{\"b\":2}"}, {{"{\"a\":1}"}}, 7},
        {"a line of invalid UTF-8 is dropped", {"{\"a\":\"\xff\"}\n{\"b\":2}\n"}, {{"{\"b\":2}"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Framer framer;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            auto messages = framer.append(c.chunks[i]);
            // A line that is dropped is not an error: the framer carries on with the next one, and
            // append() still returns a list, perhaps an empty one.
            ASSERT_TRUE(messages.has_value());
            EXPECT_EQ(dumped(*messages), c.expected[i]) << "chunk " << i;
        }
        EXPECT_EQ(framer.bufferedBytes(), c.bufferedAfter);
    }
}

TEST(AgentFramerTest, HoldsAtMostEightMegabytesOfOneLine) {
    struct Case {
        std::string name;
        std::vector<std::string> chunks;
        bool fails;
    };
    // The limit applies to the line without its line feed. This line alone fills the buffer and is
    // accepted, so whether the next byte is a line feed or an x decides between a message and a
    // failure.
    const std::string fullLine = objectLineOfSize(kFrameLimit);
    const std::vector<Case> cases = {
        {"a line of exactly the limit", {fullLine + "\n"}, false},
        {"the limit reached over two chunks",
         {fullLine.substr(0, 1000), fullLine.substr(1000) + "\n"},
         false},
        {"one byte more before the line feed", {fullLine, "x"}, true},
        {"one byte more in the same chunk", {fullLine + "x\n"}, true},
        {"messages of the failing chunk are lost", {"{\"a\":1}\n" + fullLine + "x"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Framer framer;
        std::optional<std::vector<AgentRPCMessage>> last;
        bool failed = false;
        for (const auto& chunk : c.chunks) {
            auto messages = framer.append(chunk);
            if (!messages) {
                EXPECT_EQ(messages.error(), Failure::oversizedFrame);
                failed = true;
                break;
            }
            // Only the last chunk's messages are kept, which is enough here because the line feed
            // comes in the last chunk of each case that succeeds.
            last = *messages;
        }
        EXPECT_EQ(failed, c.fails);
        if (!c.fails) {
            ASSERT_TRUE(last.has_value());
            ASSERT_EQ(last->size(), 1u);
            // The filler's length shows that the whole line came through, including the one put
            // together from two chunks.
            EXPECT_EQ(last->front().fields["p"].get<std::string>().size(), kFrameLimit - 8);
        }
    }
}

TEST(AgentTransportTest, FailuresReadAsSentences) {
    EXPECT_EQ(AgentTransport::describe(Failure::oversizedFrame),
              "The agent sent a message larger than 8 MB. Send a message to reconnect.");
    EXPECT_EQ(AgentTransport::describe(Failure::readFailed),
              "The agent connection closed. Send a message to reconnect.");
}

TEST(AgentTransportTest, ReadsChunksOfAtMostThirtyTwoKilobytesUntilTheEnd) {
    auto pipe = Pipe::make();
    ASSERT_TRUE(pipe.has_value());
    // More than a Linux pipe holds by default, so the writer needs a thread of its own: writing it
    // all before reading would block forever. It also takes at least four reads of 32 KB.
    const std::string sent(100000, 'z');
    std::thread writer([&] {
        // The thread takes ownership of the write end, so the descriptor closes when the thread's
        // function returns. Without that close the loop below would never see the end of the
        // stream.
        auto end = std::move(pipe->writeEnd);
        for (std::size_t done = 0; done < sent.size();) {
            auto count = ::write(end.get(), sent.data() + done, sent.size() - done);
            ASSERT_GT(count, 0);
            // A write to a pipe may take only part of the data, so the next one continues from the
            // count so far.
            done += static_cast<std::size_t>(count);
        }
    });
    CancelSignal cancel;
    std::string received;
    for (;;) {
        auto chunk = AgentTransport::read(pipe->readEnd.get(), cancel);
        ASSERT_TRUE(chunk.has_value());
        // The result has two levels: the outer one tells failure from success, and an empty inner
        // one means that no more data will come.
        if (!*chunk) break;
        EXPECT_FALSE((*chunk)->empty());
        EXPECT_LE((*chunk)->size(), AgentTransport::kChunkLimit);
        received += **chunk;
    }
    writer.join();
    EXPECT_EQ(received, sent);
}

TEST(AgentTransportTest, CancellingWakesAReaderThatWaits) {
    auto pipe = Pipe::make();
    ASSERT_TRUE(pipe.has_value());
    CancelSignal cancel;
    auto reading =
        std::async(std::launch::async, [&] { return AgentTransport::read(pipe->readEnd.get(), cancel); });
    // The task may already be waiting or may not have begun to read. Both must end, so a cancel
    // has to hold for a read that starts after it.
    cancel.cancel();
    // A bound on a hang, not a measurement.
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto result = reading.get();
    ASSERT_TRUE(result.has_value());
    // A cancelled read looks like the end of the stream, not like a failure.
    EXPECT_FALSE(result->has_value());
}

TEST(AgentTransportTest, AnUnreadableDescriptorFails) {
    CancelSignal cancel;
    auto pipe = Pipe::make();
    ASSERT_TRUE(pipe.has_value());
    // The number is noted before reset() closes the descriptor, so the read is given one that is
    // no longer open.
    int closed = pipe->readEnd.get();
    pipe->readEnd.reset();
    auto result = AgentTransport::read(closed, cancel);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Failure::readFailed);
}

class AgentPipeWriterTest : public testing::Test {
  protected:
    ManualMainQueue queue;
};

TEST_F(AgentPipeWriterTest, WritesInOrderAndCompletesEachWrite) {
    auto pipe = Pipe::make();
    ASSERT_TRUE(pipe.has_value());
    auto writer = AgentPipeWriter::create(queue, pipe->writeEnd.get());
    ASSERT_TRUE(writer.has_value());
    // The writer keeps working after this, so it does not depend on the caller's descriptor. The
    // test must give up its own write end, or the reading loop below would wait forever after the
    // writer closes.
    pipe->writeEnd.reset();

    std::vector<int> codes;
    ASSERT_TRUE((*writer)->enqueue("one\n", [&](int code) { codes.push_back(code); }));
    ASSERT_TRUE((*writer)->enqueue("two\n", [&](int code) { codes.push_back(code); }));
    // Completions are delivered through the queue, so they run on this thread and `codes` needs no
    // lock.
    ASSERT_TRUE(pumpUntil(queue, [&] { return codes.size() == 2; }));
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    EXPECT_EQ((*writer)->queuedBytes(), 0u);

    (*writer)->close();
    CancelSignal never;
    std::string received;
    // A failed read is turned into an end here; any bytes lost that way show up in the comparison
    // below.
    while (auto chunk = AgentTransport::read(pipe->readEnd.get(), never).value_or(std::nullopt))
        received += *chunk;
    EXPECT_EQ(received, "one\ntwo\n");
}

TEST_F(AgentPipeWriterTest, HoldsAtMostEightMegabytesForAChildThatDoesNotRead) {
    auto pipe = Pipe::make();
    ASSERT_TRUE(pipe.has_value());
    auto writer = AgentPipeWriter::create(queue, pipe->writeEnd.get());
    ASSERT_TRUE(writer.has_value());

    std::vector<int> codes;
    bool refusedCompleted = false;
    // Nobody reads from this pipe, so the first write cannot finish. Ten bytes are left free for
    // the second write to fill the queue to exactly its limit, which is still allowed; a single
    // byte more is refused.
    ASSERT_TRUE((*writer)->enqueue(std::string(AgentPipeWriter::kQueueLimit - 10, 'a'),
                                   [&](int code) { codes.push_back(code); }));
    ASSERT_TRUE((*writer)->enqueue(std::string(10, 'b'), [&](int code) { codes.push_back(code); }));
    // The pipe itself may already have taken the first bytes, yet the full sum is expected: a
    // write counts whole until it completes.
    EXPECT_EQ((*writer)->queuedBytes(), AgentPipeWriter::kQueueLimit);
    EXPECT_FALSE((*writer)->enqueue("c", [&](int) { refusedCompleted = true; }));

    // Closing abandons both writes; each completes once, with an error.
    (*writer)->close();
    queue.runPending();
    EXPECT_EQ(codes, (std::vector<int>{ECANCELED, ECANCELED}));
    // A refused write is reported by the return value alone, and its completion is never called.
    EXPECT_FALSE(refusedCompleted);
}

TEST_F(AgentPipeWriterTest, AWriteToAChildThatExitedFailsWithoutASignal) {
    auto input = Pipe::make();
    ASSERT_TRUE(input.has_value());
    auto writer = AgentPipeWriter::create(queue, input->writeEnd.get());
    ASSERT_TRUE(writer.has_value());
    input->writeEnd.reset();
    auto child = ChildProcess::spawn({"/bin/sh", {"-c", "exit 0"}, {}, currentEnvironment()},
                                     std::move(input->readEnd), {}, {});
    ASSERT_TRUE(child.has_value());
    // Waiting for the exit makes sure that the child's read end is closed. Before that the pipe
    // could still accept the bytes and the write would succeed.
    EXPECT_EQ((*child)->waitBlocking(), 0);

    std::optional<int> code;
    ASSERT_TRUE((*writer)->enqueue("late\n", [&](int result) { code = result; }));
    ASSERT_TRUE(pumpUntil(queue, [&] { return code.has_value(); }));
    // Writing to a pipe without a reader raises SIGPIPE, which by default would end the whole test
    // process; here it has to arrive as an ordinary error code.
    EXPECT_EQ(*code, EPIPE);
}

class AgentOutputReaderTest : public testing::Test {
  protected:
    // Runs a shell script whose output the reader reads; events in order.
    void start(const std::string& script) {
        auto output = Pipe::make();
        auto errors = Pipe::make();
        ASSERT_TRUE(output && errors);
        // Both write ends move into the spawn call and none stays with the fixture, so the reader
        // can see the end of output once the child has gone.
        auto process = ChildProcess::spawn({"/bin/sh", {"-c", script}, {}, currentEnvironment()}, {},
                                           std::move(output->writeEnd), std::move(errors->writeEnd));
        ASSERT_TRUE(process.has_value());
        child = std::move(*process);
        reader = std::make_unique<AgentOutputReader>(
            queue, std::move(output->readEnd), std::move(errors->readEnd),
            AgentOutputReader::Handlers{
                .messages =
                    [this](std::vector<AgentRPCMessage> messages) {
                        for (const auto& message : messages)
                            events.push_back("message " + message.fields.dump());
                    },
                .diagnostics = [this](std::string text) { diagnostics += text; },
                .ended = [this] { events.push_back("ended after \"" + diagnostics + "\""); },
                .failed =
                    [this](AgentTransport::Failure failure) {
                        events.push_back("failed " + AgentTransport::describe(failure));
                    },
            });
    }

    void TearDown() override {
        // The reader goes first because its handlers write to this fixture; killing the child
        // while it still listened could bring further events.
        reader.reset();
        if (child) {
            child->kill();
            // Reaped before the test process may end.
            child->waitBlocking();
        }
    }

    // Declared before the reader and so destroyed after it, since the reader is given this queue
    // to post to.
    ManualMainQueue queue;
    std::unique_ptr<ChildProcess> child;
    std::unique_ptr<AgentOutputReader> reader;
    std::vector<std::string> events;
    std::string diagnostics;
};

TEST_F(AgentOutputReaderTest, WhatAnAdapterSaidBeforeExitingArrivesBeforeTheEnd) {
    start("printf '{\"a\":1}\\n'; printf 'boom' >&2; exit 3");
    ASSERT_TRUE(pumpUntil(queue, [&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"message {\"a\":1}", "ended after \"boom\""}));
}

TEST_F(AgentOutputReaderTest, AnOversizedLineEndsReading) {
    // 8388609 is 8 times 1048576 plus one, so the line is one byte over 8 MB, and it has no line
    // feed. The sleep keeps the output open, which means the failure must come from the size and
    // not from the end of the stream. With exec, sleep takes the place of the shell and is itself
    // the child that TearDown kills.
    start("head -c 8388609 /dev/zero | tr '\\0' x; exec sleep 1000");
    ASSERT_TRUE(pumpUntil(queue, [&] { return !events.empty(); }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"failed " + AgentTransport::describe(Failure::oversizedFrame)}));
}

TEST_F(AgentOutputReaderTest, ASilentAdapterIsLeftAtOnceAndTellsNothingMore) {
    start("printf '{\"a\":1}\\n'; exec sleep 1000");
    // The message is posted but not yet delivered when the reader goes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Watches the count without running the queue, because pumping would deliver the very message
    // that has to stay pending.
    while (queue.pendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(queue.pendingCount(), 0u);
    reader.reset();
    // The posted delivery still runs, but with the reader gone it must not reach the handlers.
    queue.runPending();
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace morvex
