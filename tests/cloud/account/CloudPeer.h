#pragma once

#include "cloud/account/CloudHandBack.h"
#include "platform/ProcessRunner.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>
#include <string>

namespace morvex::test {

// Seals `session` for `key` and `state` the way the web sign-in page does,
// with WebCrypto under Node (tests/peers/cloud-server/seal.mjs), and returns
// the payload. `variant` spoils one input on purpose (see seal.mjs).
inline std::string sealWithPeer(const std::string& publicKey, const std::string& state,
                                const std::string& session, const std::string& variant = {}) {
    ProcessRequest request;
    request.executable = MORVEX_NODE_PROGRAM;
    request.arguments = {sourcePath("tests/peers/cloud-server/seal-cli.mjs").string(), publicKey, state,
                         session, variant};
    request.timeout = std::chrono::seconds(30);
    auto output = ProcessRunner::runBlocking(std::move(request));
    EXPECT_TRUE(output && output->succeeded()) << (output ? output->standardError : output.error().message);
    return output ? output->standardOutput : std::string();
}

inline std::string sealWithPeer(const HandBackKey& key, const std::string& state, const std::string& session,
                                const std::string& variant = {}) {
    return sealWithPeer(base64urlEncode(key.publicKeyX963()), state, session, variant);
}

} // namespace morvex::test
