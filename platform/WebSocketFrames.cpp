/*
 * Builds the frames a client sends and turns the bytes a server sends into events. Encoding keeps
 * no state, while decoding is a state machine that holds its place between calls to feed. feed
 * alternates between collecting a header, which readHead gathers in m_head and startFrame accepts,
 * and copying payload until finishFrame runs. m_frame tells these two phases apart, and
 * m_messageKind stays set from a message's first fragment to its last. A failed check goes through
 * fail, which sets m_stopped and so ends decoding for good.
 */
#include "platform/WebSocketFrames.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <glib.h>
#include <openssl/rand.h>
#include <utility>

namespace morvex {

namespace {

// The high bit of the four-bit opcode marks control frames.
bool isControl(WebSocketOpcode opcode) {
    return static_cast<std::uint8_t>(opcode) >= 0x8;
}

// readHead casts to WebSocketOpcode only after this check, so the enum never holds a value without
// a name.
bool isKnownOpcode(std::uint8_t opcode) {
    return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA);
}

// Bytes of the extended length that follow the first two header bytes.
std::size_t extendedLengthSize(unsigned char lengthByte) {
    // The mask drops the top bit, which is the masked flag and not part of the length. Values
    // below 126 are the length itself.
    switch (lengthByte & 0x7F) {
    case 126:
        return 2;
    case 127:
        return 8;
    default:
        return 0;
    }
}

// Codes a peer may send in a close frame: the defined ones that are not
// reserved for local use, and the ranges for libraries and applications.
bool isValidCloseCode(std::uint16_t code) {
    // 1004 to 1006 and 1015 fall outside these ranges, so a peer that sends 1005 fails even though
    // the decoder itself reports 1005 for an empty close payload.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

} // namespace

WebSocketMask newWebSocketMask() {
    WebSocketMask mask{};
    // RAND_bytes returns 1 only on success; otherwise GLib's generator fills the mask. Its upper
    // bound is exclusive, so it yields 0 to 255.
    if (RAND_bytes(mask.data(), static_cast<int>(mask.size())) != 1)
        for (auto& byte : mask)
            byte = static_cast<unsigned char>(g_random_int_range(0, 256));
    return mask;
}

std::string encodeWebSocketFrame(WebSocketOpcode opcode, std::string_view payload,
                                 std::optional<WebSocketMask> mask, bool final) {
    std::string frame;
    // 14 is the longest header: two bytes, eight of extended length and four of mask.
    frame.reserve(payload.size() + 14);
    frame += static_cast<char>((final ? 0x80 : 0x00) | static_cast<std::uint8_t>(opcode));
    const unsigned char maskBit = mask ? 0x80 : 0x00;
    const std::uint64_t length = payload.size();
    // The shortest length form that fits is used. Masked, 5 bytes give 0x85, and 300 bytes give
    // 0xFE 0x01 0x2C.
    if (length < 126) {
        frame += static_cast<char>(maskBit | length);
    } else if (length <= 0xFFFF) {
        frame += static_cast<char>(maskBit | 126);
        frame += static_cast<char>((length >> 8) & 0xFF);
        frame += static_cast<char>(length & 0xFF);
    } else {
        frame += static_cast<char>(maskBit | 127);
        // Most significant byte first: 65536 becomes 00 00 00 00 00 01 00 00.
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((length >> shift) & 0xFF);
    }
    if (!mask) return frame.append(payload);
    // The mask travels in front of the payload so that the receiver can undo the XOR.
    frame.append(reinterpret_cast<const char*>(mask->data()), mask->size());
    // Copied whole and masked in place, which the compiler does many bytes at a time.
    const std::size_t start = frame.size();
    frame.append(payload);
    // The mask repeats every four bytes, counted from the start of the payload and not of the
    // frame, hence i and not start + i.
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame[start + i] = static_cast<char>(static_cast<unsigned char>(frame[start + i]) ^ (*mask)[i & 3]);
    return frame;
}

std::string webSocketClosePayload(std::uint16_t code, std::string_view reason) {
    std::string payload;
    payload += static_cast<char>(code >> 8);
    payload += static_cast<char>(code & 0xFF);
    // The code takes two of the 125 bytes, which leaves 123 for the reason. If the byte at the cut
    // is a UTF-8 continuation byte, the cut moves back to the character's first byte: a two-byte
    // character at 122 and 123 is dropped whole. The cut < reason.size() test keeps the loop from
    // reading past a reason that fits entirely.
    std::size_t cut = std::min(reason.size(), kWebSocketMaxControlPayload - 2);
    while (cut > 0 && cut < reason.size() && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80)
        --cut;
    return payload.append(reason.substr(0, cut));
}

WebSocketFrameDecoder::WebSocketFrameDecoder(std::uint64_t maxMessageSize)
    : m_maxMessageSize(maxMessageSize) {}

std::vector<WebSocketEvent> WebSocketFrameDecoder::feed(std::string_view bytes) {
    std::vector<WebSocketEvent> events;
    std::size_t at = 0;
    // A frame without payload ends as soon as its header is read, even at the
    // end of the bytes.
    while (!m_stopped && (at < bytes.size() || (m_frame && m_remaining == 0))) {
        if (!m_frame) {
            // readHead yields an event only on failure. A partial header stays in m_head for the
            // next turn or the next call.
            if (auto event = readHead(bytes, at)) events.push_back(std::move(*event));
            continue;
        }
        // The minimum is taken in 64 bits, so a huge announced length is not truncated before the
        // comparison. Control payload goes to its own buffer, so a ping between two fragments
        // leaves the message so far untouched.
        auto take = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, bytes.size() - at));
        (isControl(m_frame->opcode) ? m_control : m_message).append(bytes.substr(at, take));
        at += take;
        m_remaining -= take;
        if (m_remaining > 0) continue;
        if (auto event = finishFrame()) events.push_back(std::move(*event));
    }
    return events;
}

std::optional<WebSocketEvent> WebSocketFrameDecoder::readHead(std::string_view bytes, std::size_t& at) {
    // Evaluated again after each append, because the full size is known only once the second byte
    // is there: 2, 4 or 10.
    auto headSize = [&] {
        return m_head.size() < 2 ? std::size_t{2}
                                 : 2 + extendedLengthSize(static_cast<unsigned char>(m_head[1]));
    };
    // The first read takes two bytes at most; extended length bytes follow on another turn of
    // feed's loop.
    auto take = std::min(headSize() - m_head.size(), bytes.size() - at);
    m_head.append(bytes.substr(at, take));
    at += take;
    if (m_head.size() < headSize()) return std::nullopt;

    auto first = static_cast<unsigned char>(m_head[0]);
    auto second = static_cast<unsigned char>(m_head[1]);
    // Only a negotiated extension gives these three bits a meaning, and checkWebSocketHandshake
    // refuses an answer that selects one.
    if (first & 0x70) return fail(kWebSocketCloseProtocolError, "a frame set reserved bits");
    if (second & 0x80) return fail(kWebSocketCloseProtocolError, "a frame from the server was masked");
    if (!isKnownOpcode(first & 0x0F))
        return fail(kWebSocketCloseProtocolError, "a frame had an unknown type");
    std::uint64_t length = second & 0x7F;
    if (length >= 126) {
        // The marker 126 or 127 is replaced by the big-endian bytes after it: 0x01 0x2C gives 300.
        length = 0;
        for (std::size_t i = 2; i < m_head.size(); ++i)
            length = (length << 8) | static_cast<unsigned char>(m_head[i]);
        if (length >> 63) return fail(kWebSocketCloseProtocolError, "a frame length was out of range");
    }
    return startFrame({.final = (first & 0x80) != 0,
                       .opcode = static_cast<WebSocketOpcode>(first & 0x0F),
                       .length = length});
}

// Checks a header against the state of the current message; an event comes back only on failure.
// With a limit of 100 and 60 bytes held, a frame of 40 is accepted and one of 41 fails. Control
// frames count nothing toward that limit.
std::optional<WebSocketEvent> WebSocketFrameDecoder::startFrame(FrameHead head) {
    if (isControl(head.opcode)) {
        if (!head.final || head.length > kWebSocketMaxControlPayload)
            return fail(kWebSocketCloseProtocolError, "a control frame was fragmented or too long");
        m_control.clear();
    } else if (head.opcode == WebSocketOpcode::continuation) {
        if (!m_messageKind)
            return fail(kWebSocketCloseProtocolError, "a continuation came without a message");
    } else {
        if (m_messageKind) return fail(kWebSocketCloseProtocolError, "a message began inside another");
        // Remembered here because continuation frames do not repeat the message's type.
        m_messageKind = head.opcode;
    }
    // The message so far never exceeds the limit, so the difference is the
    // allowance left.
    if (!isControl(head.opcode) && head.length > m_maxMessageSize - m_message.size())
        return fail(kWebSocketCloseTooBig,
                    "a message was longer than " + std::to_string(m_maxMessageSize) + " bytes");
    m_frame = head;
    m_remaining = head.length;
    return std::nullopt;
}

std::optional<WebSocketEvent> WebSocketFrameDecoder::finishFrame() {
    // Copied before the reset. An empty m_frame and m_head make feed read a header next.
    auto frame = *m_frame;
    m_frame.reset();
    m_head.clear();
    if (isControl(frame.opcode)) return finishControl(frame.opcode);
    // More fragments follow, so m_message and m_messageKind stay as they are.
    if (!frame.final) return std::nullopt;
    auto kind = *m_messageKind;
    m_messageKind.reset();
    // Leaves m_message empty, which gives the next message the full allowance.
    std::string message = std::exchange(m_message, {});
    // Checked on the whole message, since a character may be split between fragments.
    if (kind == WebSocketOpcode::text && !isValidUtf8(message))
        return fail(kWebSocketCloseInvalidPayload, "a text message was not valid UTF-8");
    return WebSocketEvent{.kind = kind == WebSocketOpcode::text ? WebSocketEvent::Kind::text
                                                                : WebSocketEvent::Kind::binary,
                          .bytes = std::move(message)};
}

std::optional<WebSocketEvent> WebSocketFrameDecoder::finishControl(WebSocketOpcode opcode) {
    std::string payload = std::exchange(m_control, {});
    if (opcode == WebSocketOpcode::ping)
        return WebSocketEvent{.kind = WebSocketEvent::Kind::ping, .bytes = payload};
    if (opcode == WebSocketOpcode::pong)
        return WebSocketEvent{.kind = WebSocketEvent::Kind::pong, .bytes = payload};
    // A close frame may omit its code. It still stops the decoder, so later bytes are ignored.
    if (payload.empty()) {
        m_stopped = true;
        return WebSocketEvent{
            .kind = WebSocketEvent::Kind::close, .bytes = {}, .code = kWebSocketCloseNoStatus};
    }
    if (payload.size() == 1) return fail(kWebSocketCloseProtocolError, "a close frame was cut short");
    // The casts to unsigned char prevent sign extension: 0x03 0xE8 must give 1000.
    auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(payload[0]) << 8 |
                                           static_cast<unsigned char>(payload[1]));
    if (!isValidCloseCode(code))
        return fail(kWebSocketCloseProtocolError,
                    "a close frame had the invalid code " + std::to_string(code));
    std::string reason = payload.substr(2);
    if (!isValidUtf8(reason))
        return fail(kWebSocketCloseInvalidPayload, "a close reason was not valid UTF-8");
    m_stopped = true;
    return WebSocketEvent{.kind = WebSocketEvent::Kind::close, .bytes = std::move(reason), .code = code};
}

WebSocketEvent WebSocketFrameDecoder::fail(std::uint16_t code, std::string what) {
    // Events decoded earlier in the same feed call are still returned, with the failure last.
    m_stopped = true;
    return {.kind = WebSocketEvent::Kind::failure, .bytes = std::move(what), .code = code};
}

} // namespace morvex
