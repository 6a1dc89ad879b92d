#pragma once

#include "cloud/account/CloudRecords.h"
#include "platform/Error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The encrypted hand-back of a browser sign-in. The sign-in page agrees a key
// with the attempt's one-time P-256 key (ECDH), derives an AES-256 key with
// HKDF-SHA256 (salt: the attempt's state text; info: kHandBackKeyLabel) and
// seals the session JSON with AES-256-GCM, the state text as additional data.

namespace morvex {

// The HKDF info label shared with the web sign-in page. It names the purpose
// and version of the derived key, so a key agreed for anything else can never
// open a hand-back; changing it breaks every deployed sign-in page.
inline constexpr std::string_view kHandBackKeyLabel = "morvex-desktop-auth-v1";
static_assert(kHandBackKeyLabel.size() == 22);

// "Invalid sign-in response."
extern const std::string kInvalidSignInResponseMessage;

// A one-time P-256 key-agreement key, made for one sign-in attempt only.
class HandBackKey {
  public:
    // A new random key; fails only if the system's random source does.
    static Result<HandBackKey> generate();
    ~HandBackKey();
    HandBackKey(HandBackKey&&) noexcept;
    HandBackKey& operator=(HandBackKey&&) noexcept;

    // The public point in ANSI X9.63 uncompressed form: 65 bytes, 0x04 ‖ X ‖ Y.
    std::string publicKeyX963() const;

    struct Handle;
    const Handle& handle() const { return *m_handle; }

  private:
    explicit HandBackKey(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

// Base64url without padding, as the application writes it.
std::string base64urlEncode(std::string_view bytes);
// "-" and "_" read as "+" and "/", "=" appended to a multiple of 4, then a
// strict decode: plain base64 with or without padding reads too, white space
// does not.
std::optional<std::string> base64urlDecode(std::string_view text);

// `count` bytes from the system's secure random source.
Result<std::string> secureRandomBytes(std::size_t count);

// Opens a hand-back payload (the base64url of the envelope {"key","iv","data"})
// with the attempt's key and state and reads the session in it; an
// "expires_in" lifetime counts from `nowUnixSeconds`. Undecodable base64url or
// a "data" shorter than the 16-byte tag fail with kInvalidSignInResponseMessage;
// JSON, point, agreement, nonce and authentication failures are reported as
// they come.
Result<CloudSession> openHandBack(std::string_view payload, const HandBackKey& key, std::string_view state,
                                  double nowUnixSeconds);

} // namespace morvex
