/*
 * Allocates one block of pixel memory, by mapping or from the heap, and frees it the way it was
 * obtained. Ownership either ends in the destructor or moves to a GBytes through release().
 */
#include "preview/PixelMemory.h"

#include <glib.h>
#include <sys/mman.h>

namespace morvex {
namespace {

// From here up a picture is mapped: a 128 × 128 picture and more.
constexpr std::size_t kSmallestMapped = 64 * 1024;

struct Mapping {
    void* data;
    std::size_t size;
};

// Unmapping needs the length as well as the address, so release() sends both along in a small heap
// record, freed here.
void unmap(gpointer mapping) {
    auto* owned = static_cast<Mapping*>(mapping);
    ::munmap(owned->data, owned->size);
    delete owned;
}

} // namespace

PixelMemory::PixelMemory(std::size_t bytes) : m_size(bytes) {
    if (bytes >= kSmallestMapped) {
        void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data != MAP_FAILED) {
            m_data = static_cast<unsigned char*>(data);
            m_mapped = true;
            return;
        }
    }
    // Also reached when a large mapping was refused. Zero bytes ask for one, so a null pointer
    // means failure and not an empty picture.
    m_data = static_cast<unsigned char*>(g_try_malloc(bytes > 0 ? bytes : 1));
    if (!m_data) m_size = 0;
}

PixelMemory::~PixelMemory() {
    if (!m_data) return;
    if (m_mapped)
        ::munmap(m_data, m_size);
    else
        g_free(m_data);
}

GBytes* PixelMemory::release() {
    unsigned char* data = m_data;
    std::size_t size = m_size;
    m_data = nullptr;
    m_size = 0;
    // After a failed allocation or an earlier release the caller still gets a valid, empty GBytes.
    if (!data) return g_bytes_new(nullptr, 0);
    if (!m_mapped) return g_bytes_new_take(data, size);
    return g_bytes_new_with_free_func(data, size, unmap, new Mapping{data, size});
}

} // namespace morvex
