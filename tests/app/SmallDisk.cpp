#include "tests/app/SmallDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace morvex::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFiller = ".filler";

// Once per process: from then on mounts made here reach no other process's view.
bool privateMounts() {
    static const bool made =
        ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return made;
}

} // namespace

bool SmallDisk::available() {
    return ::geteuid() == 0 && privateMounts();
}

SmallDisk::SmallDisk(fs::path folder) : m_folder(std::move(folder)) {
    std::error_code ignored;
    fs::create_directories(m_folder, ignored);
    m_mounted = privateMounts() && ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=16m,mode=0700") == 0;
}

SmallDisk::~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
    int fd = ::open((m_folder / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Large pieces first, then ever smaller ones, down to the last byte.
    std::vector<char> piece(1 << 20, 'x');
    for (std::size_t size = piece.size(); size > 0; size /= 2)
        while (::write(fd, piece.data(), size) == static_cast<ssize_t>(size)) {
        }
    ::close(fd);
}

void SmallDisk::free() {
    std::error_code ignored;
    fs::remove(m_folder / kFiller, ignored);
}

} // namespace morvex::test
