#pragma once

#include <filesystem>

namespace morvex::test {

// A small file system of its own over a folder, in a mount namespace of
// this process's own, so nobody else on the machine sees it: a disk that a
// test fills and frees. Unmounted when it goes.
class SmallDisk {
  public:
    // Whether this process may have mounts of its own (it runs as root).
    static bool available();

    // Mounts an empty one over `folder`, made when missing.
    explicit SmallDisk(std::filesystem::path folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Takes every free byte with a file of its own.
    void fill();
    // Gives them back.
    void free();

  private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

} // namespace morvex::test
