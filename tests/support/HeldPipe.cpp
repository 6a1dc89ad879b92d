#include "tests/support/HeldPipe.h"

#include "platform/AtomicFile.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex::test {

HeldPipe::HeldPipe(std::filesystem::path path, std::string bytes, std::chrono::milliseconds patience)
    : m_path(std::move(path)) {
    EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    m_feeder = std::thread([this, bytes = std::move(bytes), patience] {
        // A reader gone before the bytes are all written makes the write fail, not end the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        auto deadline = std::chrono::steady_clock::now() + patience;
        int fd = -1;
        // Without a reader yet, opening the writing end fails at once.
        while (fd < 0 && !m_stopping) {
            fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0) return;
        while (!m_released && !m_stopping && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_readBeforeRelease = !m_released;
        ::fcntl(fd, F_SETFL, 0);
        (void)!::write(fd, bytes.data(), bytes.size());
        ::close(fd);
        // Later readers (a save's check before it writes) find a plain file
        // with the same bytes rather than a pipe nobody feeds any more.
        EXPECT_TRUE(writeFileAtomically(m_path, bytes));
    });
}

HeldPipe::~HeldPipe() {
    m_stopping = true;
    m_feeder.join();
}

} // namespace morvex::test
