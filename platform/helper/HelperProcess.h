#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The application's side of a helper process of its own (the PDF drawing
// process, the media probe): starting one beside the application's
// executable with a socket to talk over, reading its answers with a
// deadline, watching its processor time, ending it.
class HelperProcess {
public:
    // The executable of that name: the environment variable's when set (the
    // tests' build folder), else the one beside the running executable.
    static std::string executable(const char* name, const char* environmentVariable);

    // Starts the executable with one end of a new socket pair as descriptor
    // 3 and the given descriptors as 4, 5, ..., its standard descriptors on
    // /dev/null and every signal as by default. Answers the process and the
    // application's end of the socket, or a pid of -1 (the reason printed).
    struct Started {
        pid_t pid = -1;
        int socket = -1;
    };
    static Started start(const std::string& executable, const char* name, const std::vector<int>& descriptors = {});

    // Ends the process (SIGKILL) and reaps it, closing the socket; both are
    // set to -1.
    static void end(pid_t& pid, int& socket);
    // Gives the process up to `withinMs` to end by itself (it closed its end
    // of the socket, or was ended), then ends it as end() does; answers its
    // wait status when it ended by itself, none when it had to be ended.
    static std::optional<int> endAfter(pid_t& pid, int& socket, int withinMs);

    // Reads exactly `size` bytes before the deadline.
    static bool receiveAll(int fd, char* into, size_t size, std::chrono::steady_clock::time_point deadline);

    // The processor seconds the process has used (user and system), or 0
    // when they cannot be read.
    static long processorSeconds(pid_t pid);
};

}  // namespace platform
