/*
 * Runs parts of the test program in processes of their own by executing the same binary again.
 * ChildRole objects fill a map from name to function, startChild passes the chosen name in an
 * environment variable, and the child's main reads it with childRole and hands it to runChildRole.
 */
#include "tests/support/ChildProcess.h"

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <unistd.h>

extern char** environ;

namespace morvex::test {

namespace {

constexpr const char* kRoleVariable = "MORVEX_TEST_CHILD_ROLE";

// A local static exists from its first use, so ChildRole objects can register during static
// initialisation in whatever order.
std::map<std::string, std::function<int()>>& roles() {
    static std::map<std::string, std::function<int()>> registered;
    return registered;
}

} // namespace

ChildRole::ChildRole(std::string name, std::function<int()> run) {
    roles().emplace(std::move(name), std::move(run));
}

pid_t startChild(const std::string& role, const std::vector<std::string>& variables, int keptFd) {
    // Everything the child needs is made before the fork: the test process
    // has other threads, so the child calls nothing that may allocate.
    std::vector<char> self(4096);
    // readlink adds no terminator, hence the spare byte.
    ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return -1;
    self[static_cast<std::size_t>(length)] = '\0';
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        if (std::string_view(*variable).substr(0, std::string_view(*variable).find('=')) != kRoleVariable)
            environment.emplace_back(*variable);
    environment.push_back(std::string(kRoleVariable) + "=" + role);
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<char*> argv{self.data(), nullptr};
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        // Clears close-on-exec, without which execve would close the descriptor.
        if (keptFd >= 0) ::fcntl(keptFd, F_SETFD, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

const char* childRole() {
    return std::getenv(kRoleVariable);
}

int runChildRole(const char* role) {
    auto found = roles().find(role);
    // 126 marks an unknown role, 127 a failed execve.
    return found == roles().end() ? 126 : found->second();
}

} // namespace morvex::test
