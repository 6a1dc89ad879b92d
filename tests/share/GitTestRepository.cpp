#include "tests/share/GitTestRepository.h"

#include "platform/ProcessRunner.h"

#include <gtest/gtest.h>

namespace morvex::test {

GitTestRepository::GitTestRepository(std::filesystem::path root) : m_root(std::move(root)) {
    std::filesystem::create_directories(m_root);
    git({"init", "--quiet", "--initial-branch=main"});
}

std::string GitTestRepository::git(const std::vector<std::string>& arguments) const {
    ProcessRequest request;
    request.executable = "/usr/bin/git";
    request.arguments = {"-C", m_root.string()};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = {{"GIT_AUTHOR_NAME", "Ann"},    {"GIT_AUTHOR_EMAIL", "ann@example.com"},
                           {"GIT_COMMITTER_NAME", "Ann"}, {"GIT_COMMITTER_EMAIL", "ann@example.com"},
                           {"GIT_CONFIG_NOSYSTEM", "1"},  {"GIT_CONFIG_GLOBAL", "/dev/null"}};
    request.timeout = std::chrono::seconds(30);
    auto output = ProcessRunner::runBlocking(std::move(request));
    std::string command = "git";
    for (const auto& argument : arguments)
        command += " " + argument;
    if (!output) {
        ADD_FAILURE() << command << ": " << output.error().message;
        return {};
    }
    EXPECT_TRUE(output->succeeded()) << command << ": " << output->standardError;
    auto text = output->standardOutput;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string GitTestRepository::commitAll(const std::string& message) const {
    git({"add", "--all"});
    git({"commit", "--quiet", "-m", message});
    return git({"rev-parse", "HEAD"});
}

} // namespace morvex::test
