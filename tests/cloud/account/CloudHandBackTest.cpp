#include "cloud/account/CloudHandBack.h"

#include "cloud/account/CloudError.h"
#include "platform/JsonWriter.h"
#include "tests/cloud/account/CloudPeer.h"

#include <gtest/gtest.h>

namespace morvex {
namespace {

using nlohmann::json;

constexpr double kNow = 1'800'000'000;
const std::string kState = base64urlEncode(std::string(32, '\x5a'));
const std::string kSession = R"({"access_token":"at","refresh_token":"rt","expires_at":1800003600.5})";

json envelopeOf(const std::string& payload) {
    return json::parse(*base64urlDecode(payload));
}

std::string payloadOf(const json& envelope) {
    return base64urlEncode(envelope.dump());
}

TEST(CloudHandBack, AttemptKeyAndStateHaveTheirWireForms) {
    auto key = HandBackKey::generate().value();
    auto point = key.publicKeyX963();
    ASSERT_EQ(point.size(), 65u);
    EXPECT_EQ(point[0], '\x04');
    EXPECT_EQ(base64urlEncode(point).size(), 87u);
    EXPECT_EQ(base64urlEncode(secureRandomBytes(32).value()).size(), 43u);
}

TEST(CloudHandBack, OpensWhatTheSignInPageSealed) {
    auto key = HandBackKey::generate().value();
    auto payload = test::sealWithPeer(key, kState, kSession);
    auto session = openHandBack(payload, key, kState, kNow);
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_EQ(*session, (CloudSession{"at", "rt", 1800003600.5}));

    // Plain base64, padded or not, reads like base64url.
    std::string standard = payload;
    for (char& c : standard)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (standard.size() % 4)
        standard += '=';
    EXPECT_TRUE(openHandBack(standard, key, kState, kNow));

    auto lifetime =
        test::sealWithPeer(key, kState, R"({"access_token":"a","refresh_token":"r","expires_in":3600})");
    EXPECT_EQ(openHandBack(lifetime, key, kState, kNow)->expires_at, kNow + 3600);
}

TEST(CloudHandBack, RefusesWhatWasNotSealedForThisAttempt) {
    auto key = HandBackKey::generate().value();
    auto otherKey = HandBackKey::generate().value();
    auto good = test::sealWithPeer(key, kState, kSession);
    auto envelope = envelopeOf(good);
    auto withMember = [&](const char* name, json value) {
        auto changed = envelope;
        if (value.is_null())
            changed.erase(name);
        else
            changed[name] = value;
        return payloadOf(changed);
    };
    const std::string point(65, '\x04');

    struct Case {
        const char* name;
        std::string payload;
        std::string state = kState;
        const HandBackKey* key = nullptr;
        bool invalidResponse = false;
    };
    const Case cases[] = {
        {"other salt", test::sealWithPeer(key, kState, kSession, "wrongSalt")},
        {"other additional data", test::sealWithPeer(key, kState, kSession, "wrongAad")},
        {"other state", good, base64urlEncode(std::string(32, '\x01'))},
        {"other key", good, kState, &otherKey},
        {"15 bytes of data", test::sealWithPeer(key, kState, kSession, "shortData"), kState, nullptr, true},
        {"only the tag", test::sealWithPeer(key, kState, kSession, "exactTag")},
        {"payload not base64url", "e30*", kState, nullptr, true},
        {"key not base64url", withMember("key", "a b"), kState, nullptr, true},
        {"iv not base64url", withMember("iv", "a*"), kState, nullptr, true},
        {"data not base64url", withMember("data", "***"), kState, nullptr, true},
        {"key not on the curve", withMember("key", base64urlEncode(point))},
        {"empty nonce", withMember("iv", "")},
        {"envelope without iv", withMember("iv", nullptr)},
        {"payload not JSON", base64urlEncode("not json")},
        {"session not a session", test::sealWithPeer(key, kState, R"({"access_token":"a"})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = openHandBack(c.payload, c.key ? *c.key : key, c.state, kNow);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().message == kInvalidSignInResponseMessage, c.invalidResponse)
            << session.error().message;
    }
}

} // namespace
} // namespace morvex
