/*
 * Feeds bytes to the WebSocket frame decoder and compares the events that come out, then checks
 * the encoder's headers, masks and close payloads byte by byte. The decoder tests build their
 * input with the project's own encoder and alter or cut the bytes where a broken frame is wanted.
 * A decoder keeps state between calls to feed, such as a half-received message, so each stream
 * gets its own decoder and its bytes in order.
 */
#include "platform/WebSocketFrames.h"

#include <gtest/gtest.h>

using namespace morvex;

namespace {

// Without a mask this is the form a server sends. With `final` false the message stays open until
// a continuation frame ends it.
std::string serverFrame(WebSocketOpcode opcode, std::string_view payload, bool final = true) {
    return encodeWebSocketFrame(opcode, payload, std::nullopt, final);
}

std::string closeFrame(std::uint16_t code, std::string_view reason = {}) {
    return serverFrame(WebSocketOpcode::close, webSocketClosePayload(code, reason));
}

// Only the header of a frame that announces `length` payload bytes.
std::string headerOnly(WebSocketOpcode opcode, std::size_t length, bool final) {
    // Encoding a real payload makes the encoder pick the length form; the payload comes last, so
    // cutting `length` bytes leaves the header.
    std::string frame = serverFrame(opcode, std::string(length, 'h'), final);
    return frame.substr(0, frame.size() - length);
}

// OR can only set bits. 0x40 sets a reserved bit, and 0x01 turns the binary opcode 2 into the
// undefined 3; on a text frame, opcode 1, it would change nothing.
std::string withFirstByte(std::string frame, unsigned char bits) {
    frame[0] = static_cast<char>(static_cast<unsigned char>(frame[0]) | bits);
    return frame;
}

// "text:<bytes>", "binary:<size>", "ping:<bytes>", "pong:<bytes>",
// "close:<code>:<reason>", "failure:<code>".
std::string describe(const WebSocketEvent& event) {
    switch (event.kind) {
    case WebSocketEvent::Kind::text:
        return "text:" + event.bytes;
    case WebSocketEvent::Kind::binary:
        return "binary:" + std::to_string(event.bytes.size());
    case WebSocketEvent::Kind::ping:
        return "ping:" + event.bytes;
    case WebSocketEvent::Kind::pong:
        return "pong:" + event.bytes;
    case WebSocketEvent::Kind::close:
        return "close:" + std::to_string(event.code) + ":" + event.bytes;
    case WebSocketEvent::Kind::failure:
        return "failure:" + std::to_string(event.code);
    }
    return {};
}

} // namespace

TEST(WebSocketFrameDecoder, ReadsServerFramesAndRefusesBrokenOnes) {
    using Op = WebSocketOpcode;
    // Above 65,535, the most a 16-bit length can hold, so this forces the 64-bit form. Its row
    // raises the limit, as the default 1024 would refuse it.
    const std::string big(70'000, 'b');
    struct Case {
        const char* label;
        std::vector<std::string> pieces;
        std::vector<std::string> expected;
        std::uint64_t limit = 1024;
    };
    // The limit counts the payload of the whole message: 600 + 424 = 1024 bytes pass, 600 + 425 =
    // 1025 fail with 1009. Strings holding a zero byte need an explicit length, since a plain
    // literal would end there: 3 bytes for the payload, 8 with "text:" in front.
    const Case cases[] = {
        {"text and binary",
         {serverFrame(Op::text, "hi") + serverFrame(Op::binary, "abc")},
         {"text:hi", "binary:3"}},
        {"16-bit length", {serverFrame(Op::binary, std::string(300, 'x'))}, {"binary:300"}},
        {"64-bit length", {serverFrame(Op::binary, big)}, {"binary:70000"}, 100'000},
        {"ping between fragments",
         {serverFrame(Op::text, "he", false) + serverFrame(Op::ping, "p") +
          serverFrame(Op::continuation, "llo")},
         {"ping:p", "text:hello"}},
        {"a character split over fragments",
         {serverFrame(Op::text, "caf\xC3", false), serverFrame(Op::continuation, "\xA9")},
         {"text:caf\xC3\xA9"}},
        {"U+0000 is text", {serverFrame(Op::text, std::string("a\0b", 3))}, {std::string("text:a\0b", 8)}},
        {"pong", {serverFrame(Op::pong, "x")}, {"pong:x"}},
        {"close with a reason, then nothing more",
         {closeFrame(1000, "bye") + serverFrame(Op::text, "late")},
         {"close:1000:bye"}},
        {"close without a code", {serverFrame(Op::close, "")}, {"close:1005:"}},
        {"masked server frame",
         {encodeWebSocketFrame(Op::text, "hi", WebSocketMask{1, 2, 3, 4})},
         {"failure:1002"}},
        {"reserved bits", {withFirstByte(serverFrame(Op::text, "hi"), 0x40)}, {"failure:1002"}},
        {"unknown opcode", {withFirstByte(serverFrame(Op::binary, "x"), 0x01)}, {"failure:1002"}},
        {"control frame longer than 125 bytes",
         {serverFrame(Op::ping, std::string(126, 'p'))},
         {"failure:1002"}},
        {"fragmented control frame", {serverFrame(Op::ping, "p", false)}, {"failure:1002"}},
        {"continuation without a message", {serverFrame(Op::continuation, "x")}, {"failure:1002"}},
        {"message inside a message",
         {serverFrame(Op::text, "a", false) + serverFrame(Op::text, "b")},
         {"failure:1002"}},
        {"close frame of one byte", {serverFrame(Op::close, "\x03")}, {"failure:1002"}},
        {"close code reserved for local use", {closeFrame(1006)}, {"failure:1002"}},
        {"invalid UTF-8 in a text message", {serverFrame(Op::text, "\xC3\x28")}, {"failure:1007"}},
        {"64-bit length with the top bit set",
         {std::string("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x01", 10)},
         {"failure:1002"}},
        {"message of exactly the limit in fragments",
         {serverFrame(Op::binary, std::string(600, 'a'), false),
          serverFrame(Op::continuation, std::string(424, 'a'))},
         {"binary:1024"}},
        {"one byte past the limit over fragments",
         {serverFrame(Op::binary, std::string(600, 'a'), false),
          serverFrame(Op::continuation, std::string(425, 'a'))},
         {"failure:1009"}},
        // The header alone announces too much: refused with no payload sent.
        {"refused at the header",
         {serverFrame(Op::text, std::string(1000, 'a'), false), headerOnly(Op::continuation, 100'000, true)},
         {"failure:1009"}},
        {"a single frame announcing more than the limit",
         {headerOnly(Op::binary, 5'000, true)},
         {"failure:1009"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WebSocketFrameDecoder decoder(c.limit);
        std::vector<std::string> events;
        for (const auto& piece : c.pieces)
            for (const auto& event : decoder.feed(piece))
                events.push_back(describe(event));
        // Comparing the full list also catches surplus events, such as the text sent behind a
        // close frame.
        EXPECT_EQ(events, c.expected);
    }
}

TEST(WebSocketFrameDecoder, AssemblesFramesArrivingOneByteAtATime) {
    // The headers take 4, 2, 10 and 2 bytes, so feeding single bytes splits both extended lengths
    // as well as the payloads.
    std::string stream = serverFrame(WebSocketOpcode::text, std::string(200, 'a'), false) +
                         serverFrame(WebSocketOpcode::ping, "") +
                         serverFrame(WebSocketOpcode::continuation, std::string(70'000, 'b')) +
                         closeFrame(4000, "done");
    WebSocketFrameDecoder decoder(1'000'000);
    std::vector<WebSocketEvent> events;
    // The view covers one loop variable, so the decoder has to keep its own copy of bytes it still
    // needs on the next turn.
    for (char byte : stream)
        for (auto& event : decoder.feed(std::string_view(&byte, 1)))
            events.push_back(std::move(event));
    // The ping comes first although its frame is second, because the text is reported only once
    // its last fragment is in.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(describe(events[0]), "ping:");
    EXPECT_EQ(events[1].bytes, std::string(200, 'a') + std::string(70'000, 'b'));
    EXPECT_EQ(describe(events[2]), "close:4000:done");
    EXPECT_TRUE(decoder.stopped());
}

TEST(WebSocketFrameEncoder, MasksClientFramesWithEachLengthForm) {
    const WebSocketMask mask{0x11, 0x22, 0x33, 0x44};
    struct Case {
        std::size_t size;
        std::size_t headerSize;
    };
    // Sizes on both sides of each switch: up to 125 fits in the second byte, 126 to 65,535 takes
    // two more bytes, 65,536 takes eight more. `headerSize` leaves out the mask.
    for (auto c : {Case{0, 2}, Case{125, 2}, Case{126, 4}, Case{65'535, 4}, Case{65'536, 10}}) {
        SCOPED_TRACE(c.size);
        std::string payload(c.size, '\0');
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(i * 7);
        auto frame = encodeWebSocketFrame(WebSocketOpcode::binary, payload, mask);
        // The 4 is the mask key between header and payload: 125 bytes give 2 + 4 + 125 = 131. The
        // substr below relies on this size.
        ASSERT_EQ(frame.size(), c.headerSize + 4 + c.size);
        EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x82) << "final binary frame";
        EXPECT_TRUE(static_cast<unsigned char>(frame[1]) & 0x80) << "masked";
        std::string unmasked = frame.substr(c.headerSize + 4);
        // XOR with the same key byte restores the data: payload[1] is 7, goes out as 7 ^ 0x22 =
        // 0x25 and comes back as 7.
        for (std::size_t i = 0; i < unmasked.size(); ++i)
            unmasked[i] = static_cast<char>(static_cast<unsigned char>(unmasked[i]) ^ mask[i % 4]);
        EXPECT_TRUE(unmasked == payload);
    }
    EXPECT_NE(newWebSocketMask(), newWebSocketMask());
}

TEST(WebSocketFrameEncoder, CutsALongCloseReasonBetweenCharacters) {
    std::string reason;
    // Two bytes per character make 200. A control frame holds 125 payload bytes and the code takes
    // 2, so 123 are left, of which 61 whole characters fill 122.
    for (int i = 0; i < 100; ++i)
        reason += "\xC3\xA9";
    auto payload = webSocketClosePayload(1001, reason);
    EXPECT_EQ(payload.size(), 2u + 122u) << "123 bytes would split a character";
    WebSocketFrameDecoder decoder(1024);
    auto events = decoder.feed(serverFrame(WebSocketOpcode::close, payload));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, WebSocketEvent::Kind::close) << "the cut reason is still valid UTF-8";
    EXPECT_EQ(events[0].code, 1001);
}
