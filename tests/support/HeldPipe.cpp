#include "tests/support/HeldPipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex::test {

HeldPipe::HeldPipe(std::filesystem::path path, std::string bytes, std::chrono::milliseconds patience)
    : m_path(std::move(path)) {
    EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    m_feeder = std::thread([this, bytes = std::move(bytes), patience] {
        auto deadline = std::chrono::steady_clock::now() + patience;
        int fd = -1;
        // Without a reader yet, opening the writing end fails at once.
        while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0) return;
        while (!m_released && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_readBeforeRelease = !m_released;
        ::fcntl(fd, F_SETFL, 0);
        (void)!::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    });
}

HeldPipe::~HeldPipe() {
    release();
    m_feeder.join();
}

} // namespace morvex::test
