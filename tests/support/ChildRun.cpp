/*
 * Starts the running executable a second time with a rebuilt environment, blocks until it ends and
 * turns its exit status into a bool.
 */
#include "ChildRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace quilltest {

bool runTestsInChild(const std::string& filter, const std::vector<std::string>& dropPrefixes,
                     const std::vector<std::string>& extra) {
    char self[4096];
    // readlink() adds no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        // GoogleTest also reads its flags from GTEST_ variables, which could change what the child
        // runs.
        bool dropped = std::strncmp(*e, "GTEST_", 6) == 0;
        for (const std::string& prefix : dropPrefixes)
            dropped = dropped || std::strncmp(*e, prefix.c_str(), prefix.size()) == 0;
        if (!dropped) envStrings.emplace_back(*e);
    }
    envStrings.insert(envStrings.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    // Pointers are taken once envStrings is complete; growing it later could leave them dangling.
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string filterArgument = "--gtest_filter=" + filter;
    std::vector<char*> argv = {self, filterArgument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A child killed by a signal counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quilltest
