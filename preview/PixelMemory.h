#pragma once

#include <cstddef>

typedef struct _GBytes GBytes;

namespace morvex {

// Memory for the pixels of one picture. A large picture gets a mapping of
// its own rather than a block of the heap: on a big canvas stills come and
// go by the thousand, and freed heap blocks that lie between living ones
// are never handed back to the system, so the heap would keep the size of
// every picture it ever held. Small pictures come from the heap.
class PixelMemory {
  public:
    // None (`data()` empty) when the system has no memory to give.
    explicit PixelMemory(std::size_t bytes);
    ~PixelMemory();
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Hands the memory over to bytes that free it when they go; this one is empty after.
    GBytes* release();

  private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

} // namespace morvex
