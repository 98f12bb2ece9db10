#pragma once
#include "platform/services/OwnedHandle.h"

#include <netinet/in.h>

namespace quilltest {

// TCP sockets on 127.0.0.1 for the test servers and relays.
class LoopbackSocket {
public:
    // The address 127.0.0.1:port.
    static sockaddr_in address(int port);
    // A listening socket on a free port, which *port receives; an invalid
    // descriptor when the socket cannot be made.
    static platform::UniqueFd listen(int* port, int backlog = 8);
    // A listening socket on the given port (address reuse on, so a port a
    // stopped server just left can be taken); invalid when it is held.
    static platform::UniqueFd listenOn(int port, int backlog = 8);
    // A socket connected to 127.0.0.1:port; invalid when nobody accepts.
    static platform::UniqueFd connect(int port);
};

}  // namespace quilltest
