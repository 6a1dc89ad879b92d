#pragma once

#include <array>
#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdexcept>
#include <string>

namespace morvex::test {

// The bytes of a `width` × `height` image in `type` ("png", "jpeg"), encoded by gdk-pixbuf.
inline std::string encodedImage(int width, int height, const char* type = "png") {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    g_object_unref(pixbuf);
    if (!saved) throw std::runtime_error(std::string("gdk-pixbuf cannot write ") + type);
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

inline std::uint32_t pngChunkCrc(const std::string& typeAndData) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : typeAndData) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

inline void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// A small PNG whose header claims another pixel size: what a hostile file
// would send to make a reader allocate.
inline std::string pngClaimingSize(std::uint32_t width, std::uint32_t height) {
    std::string bytes = encodedImage(4, 4, "png");
    // Signature (8), length (4), then "IHDR" and its 13 bytes, then the CRC.
    std::string ihdr = bytes.substr(12, 17);
    std::string patched = ihdr.substr(0, 4);
    appendBigEndian(patched, width);
    appendBigEndian(patched, height);
    patched += ihdr.substr(12);
    std::string crc;
    appendBigEndian(crc, pngChunkCrc(patched));
    return bytes.substr(0, 12) + patched + crc + bytes.substr(33);
}

// A JPEG whose EXIF block names `orientation`, placed right after the start marker.
inline std::string jpegWithOrientation(int width, int height, std::uint16_t orientation) {
    std::string jpeg = encodedImage(width, height, "jpeg");
    std::string tiff("MM\0*\0\0\0\x08", 8);
    tiff += std::string("\0\x01", 2);                   // one entry
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    tiff.push_back(static_cast<char>(orientation >> 8));
    tiff.push_back(static_cast<char>(orientation & 0xff));
    tiff += std::string("\0\0", 2);     // value padding
    tiff += std::string("\0\0\0\0", 4); // no next directory
    std::string payload = std::string("Exif\0\0", 6) + tiff;
    std::string segment("\xff\xe1", 2);
    auto length = static_cast<std::uint16_t>(payload.size() + 2);
    segment.push_back(static_cast<char>(length >> 8));
    segment.push_back(static_cast<char>(length & 0xff));
    segment += payload;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

} // namespace morvex::test
