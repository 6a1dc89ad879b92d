/*
 * Makes the one-time key of a browser sign-in and opens the encrypted session that comes back for
 * it. openHandBack runs the whole chain: decode the envelope, check the sender's point, agree a
 * secret, derive the AES key, decrypt, and read the session. The same key object and state text
 * must be kept from the start of the attempt until then, because the state is both the HKDF salt
 * and the authenticated data. Each step starts only after the one before it succeeded.
 */
#include "cloud/account/CloudHandBack.h"

#include "cloud/account/CloudError.h"
#include "platform/Base64.h"
#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace morvex {

const std::string kInvalidSignInResponseMessage = "Invalid sign-in response.";

// Owns the OpenSSL key and is defined here so that the header needs no OpenSSL types.
// EVP_PKEY_free accepts null, so a handle whose key was never made can be destroyed. It must not
// be copied, as two handles would free the same key.
struct HandBackKey::Handle {
    EVP_PKEY* key = nullptr;
    ~Handle() { EVP_PKEY_free(key); }
};

namespace {

constexpr std::size_t kTagSize = 16;
// One 0x04 byte and two 32-byte coordinates: 1 + 32 + 32.
constexpr std::size_t kPointSize = 65;

std::unexpected<Error> cryptoFailure(std::string message) {
    return fail(std::move(message), "crypto");
}

// Frees the context on every return path; a null context is fine too.
struct PkeyContext {
    EVP_PKEY_CTX* context;
    ~PkeyContext() { EVP_PKEY_CTX_free(context); }
};

// The sender's point, checked to lie on the curve.
Result<std::unique_ptr<HandBackKey::Handle>> publicKeyFromX963(std::string_view bytes) {
    // The size is tested first, so bytes[0] is not read from empty input. 0x04 marks the
    // uncompressed form.
    if (bytes.size() != kPointSize || static_cast<unsigned char>(bytes[0]) != 0x04)
        return cryptoFailure("The sign-in key is not a P-256 point.");
    // The parameter builder takes a non-const pointer, hence a local array; the length 0 passed
    // with it means "use strlen". The parameters only point at `group` and `bytes`, so both must
    // live until EVP_PKEY_fromdata returns.
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(bytes.data()),
                                          bytes.size()),
        OSSL_PARAM_construct_end(),
    };
    PkeyContext context{EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr)};
    auto handle = std::make_unique<HandBackKey::Handle>();
    if (!context.context || EVP_PKEY_fromdata_init(context.context) <= 0 ||
        EVP_PKEY_fromdata(context.context, &handle->key, EVP_PKEY_PUBLIC_KEY, params) <= 0 || !handle->key)
        return cryptoFailure("The sign-in key is not a P-256 point.");
    // The first context only builds the key; the check needs one made from the finished key. A
    // point off the curve has to stop here, before agree combines it with the private key.
    PkeyContext check{EVP_PKEY_CTX_new_from_pkey(nullptr, handle->key, nullptr)};
    if (!check.context || EVP_PKEY_public_check(check.context) <= 0)
        return cryptoFailure("The sign-in key is not a P-256 point.");
    return handle;
}

// ECDH in two derive calls: with a null buffer the first only reports the size needed, the second
// writes the secret and the size really used.
Result<std::string> agree(const HandBackKey& own, const HandBackKey::Handle& peer) {
    PkeyContext context{EVP_PKEY_CTX_new_from_pkey(nullptr, own.handle().key, nullptr)};
    std::size_t size = 0;
    if (!context.context || EVP_PKEY_derive_init(context.context) <= 0 ||
        EVP_PKEY_derive_set_peer(context.context, peer.key) <= 0 ||
        EVP_PKEY_derive(context.context, nullptr, &size) <= 0)
        return cryptoFailure("The sign-in key agreement failed.");
    std::string secret(size, '\0');
    if (EVP_PKEY_derive(context.context, reinterpret_cast<unsigned char*>(secret.data()), &size) <= 0)
        return cryptoFailure("The sign-in key agreement failed.");
    secret.resize(size);
    return secret;
}

// The arguments are taken by value because OSSL_PARAM wants non-const pointers and because the
// secret is wiped after use.
Result<std::string> hkdfSha256(std::string secret, std::string salt, std::string info) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* context = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The context holds its own reference to the algorithm, so this one can be dropped at once.
    // Null is accepted.
    EVP_KDF_free(kdf);
    if (!context) return cryptoFailure("The sign-in key couldn’t be derived.");
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    std::string key(32, '\0');
    int ok = EVP_KDF_derive(context, reinterpret_cast<unsigned char*>(key.data()), key.size(), params);
    EVP_KDF_CTX_free(context);
    // Runs before `ok` is looked at, so a failed derivation wipes the secret as well.
    OPENSSL_cleanse(secret.data(), secret.size());
    if (ok <= 0) return cryptoFailure("The sign-in key couldn’t be derived.");
    return key;
}

// `sealed` is the ciphertext followed by the tag: 120 bytes are 104 of ciphertext and 16 of tag.
// The caller must ensure at least kTagSize bytes, or the subtraction below wraps around.
Result<std::string> openAesGcm(const std::string& key, const std::string& nonce, std::string_view sealed,
                               std::string_view additional) {
    if (nonce.empty()) return cryptoFailure("The sign-in nonce is invalid.");
    auto ciphertext = sealed.substr(0, sealed.size() - kTagSize);
    std::string tag(sealed.substr(sealed.size() - kTagSize));
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return cryptoFailure("The sign-in response couldn’t be opened.");
    std::string plain(ciphertext.size(), '\0');
    int length = 0;
    int total = 0;
    auto bytes = [](auto& text) { return reinterpret_cast<unsigned char*>(text.data()); };
    auto constBytes = [](std::string_view text) {
        return reinterpret_cast<const unsigned char*>(text.data());
    };
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce itself is given. GCM otherwise assumes 12 bytes.
    bool nonceOK =
        EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) > 0 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) > 0 &&
        EVP_DecryptInit_ex(context, nullptr, nullptr, constBytes(key), constBytes(nonce)) > 0;
    if (!nonceOK) {
        EVP_CIPHER_CTX_free(context);
        return cryptoFailure("The sign-in nonce is invalid.");
    }
    // A null output buffer marks the input as additional data. The second call overwrites
    // `length`, so the total counts plain text only.
    bool ok = EVP_DecryptUpdate(context, nullptr, &length, constBytes(additional),
                                static_cast<int>(additional.size())) > 0 &&
              EVP_DecryptUpdate(context, bytes(plain), &length, constBytes(ciphertext),
                                static_cast<int>(ciphertext.size())) > 0;
    total = length;
    // The tag must be set before the final call, which compares it. Until that succeeds, `plain`
    // holds unauthenticated bytes and must not leave this function.
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) > 0 &&
         EVP_DecryptFinal_ex(context, bytes(plain) + total, &length) > 0;
    EVP_CIPHER_CTX_free(context);
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return cryptoFailure("The sign-in response failed authentication.");
    }
    plain.resize(static_cast<std::size_t>(total + length));
    return plain;
}

} // namespace

HandBackKey::HandBackKey(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
// The destructor and moves are defaulted here because unique_ptr needs the complete Handle to
// delete it. A moved-from key has no handle, so its handle() and publicKeyX963() must not be
// called.
HandBackKey::~HandBackKey() = default;
HandBackKey::HandBackKey(HandBackKey&&) noexcept = default;
HandBackKey& HandBackKey::operator=(HandBackKey&&) noexcept = default;

Result<HandBackKey> HandBackKey::generate() {
    auto handle = std::make_unique<Handle>();
    handle->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!handle->key) return cryptoFailure("A sign-in key couldn’t be made.");
    return HandBackKey(std::move(handle));
}

// Failure gives empty text instead of an error, so callers have to test for it.
std::string HandBackKey::publicKeyX963() const {
    std::string point(kPointSize, '\0');
    std::size_t size = 0;
    if (EVP_PKEY_get_octet_string_param(m_handle->key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        reinterpret_cast<unsigned char*>(point.data()), point.size(),
                                        &size) <= 0)
        return {};
    point.resize(size);
    return point;
}

// The bytes FB FF are "+/8=" in plain base64 and come out as "-_8".
std::string base64urlEncode(std::string_view bytes) {
    std::string text = base64Encode(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    for (char& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return text;
}

std::optional<std::string> base64urlDecode(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    // "-_8" has by now become "+/8" and gets one "=" to reach four characters.
    while (standard.size() % 4 != 0)
        standard.push_back('=');
    return base64Decode(standard);
}

Result<std::string> secureRandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // RAND_bytes reports success only as 1; both 0 and -1 are failures.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        return cryptoFailure("The system’s random source failed.");
    return bytes;
}

Result<CloudSession> openHandBack(std::string_view payload, const HandBackKey& key, std::string_view state,
                                  double nowUnixSeconds) {
    auto envelopeText = base64urlDecode(payload);
    if (!envelopeText) return failCloud(kInvalidSignInResponseMessage);
    auto envelopeJson = TRY(parseJson(*envelopeText));
    auto envelope = TRY(JsonFields::of(envelopeJson, ""));
    auto senderKeyText = TRY(envelope.string("key"));
    auto ivText = TRY(envelope.string("iv"));
    auto dataText = TRY(envelope.string("data"));

    auto senderKey = base64urlDecode(senderKeyText);
    if (!senderKey) return failCloud(kInvalidSignInResponseMessage);
    auto senderPoint = TRY(publicKeyFromX963(*senderKey));
    auto secret = TRY(agree(key, *senderPoint));
    // The secret is moved in, as hkdfSha256 wipes the buffer it receives. The state must match the
    // sign-in page's text byte for byte, or another key results and authentication fails.
    auto symmetricKey =
        TRY(hkdfSha256(std::move(secret), std::string(state), std::string(kHandBackKeyLabel)));

    auto sealed = base64urlDecode(dataText);
    // openAesGcm subtracts the tag size from this length, so shorter data must not reach it.
    if (!sealed || sealed->size() < kTagSize) return failCloud(kInvalidSignInResponseMessage);
    auto nonce = base64urlDecode(ivText);
    if (!nonce) return failCloud(kInvalidSignInResponseMessage);

    auto plain = openAesGcm(symmetricKey, *nonce, *sealed, state);
    // Wiping comes before the error check so that both outcomes pass through it.
    OPENSSL_cleanse(symmetricKey.data(), symmetricKey.size());
    if (!plain) return std::unexpected(plain.error());
    auto sessionJson = parseJson(*plain);
    // The plain text holds the tokens and is wiped whether or not it parsed; sessionJson has its
    // own copy of the values.
    OPENSSL_cleanse(plain->data(), plain->size());
    if (!sessionJson) return std::unexpected(sessionJson.error());
    return cloudSessionFromJson(*sessionJson, nowUnixSeconds);
}

} // namespace morvex
