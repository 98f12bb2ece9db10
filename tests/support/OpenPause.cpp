/*
 * Blocks opens of one file with a fanotify mark and answers them from a thread of its own. The
 * constructor sets up the event group and a stop pipe before it starts listen(), which runs the
 * callback at the first open event and then allows that open and later ones. The destructor wakes
 * the thread through the pipe and joins it before closing the descriptors it polls.
 */
#include "OpenPause.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>

namespace quilltest {

OpenPause::OpenPause(const std::string& file, std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {
    group_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (group_ < 0) return;
    if (::fanotify_mark(group_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0) {
        ::close(group_);
        group_ = -1;
        return;
    }
    listener_ = std::thread([this] { listen(); });
}

OpenPause::~OpenPause() {
    if (listener_.joinable()) {
        const char byte = 0;
        (void)!::write(stop_[1], &byte, 1);
        listener_.join();
    }
    for (int fd : stop_)
        if (fd >= 0) ::close(fd);
    if (group_ >= 0) ::close(group_);
}

void OpenPause::listen() {
    for (;;) {
        pollfd fds[2] = {{group_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t n = ::read(group_, buffer, sizeof buffer);
        if (n <= 0) continue;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->mask & FAN_OPEN_PERM) {
                // The mark is set once `meanwhile` has run, so a test that sees
                // it also sees what `meanwhile` wrote.
                if (!started_) {
                    // The opener stays blocked until the response below, so the callback must not
                    // open the marked file itself: this thread would wait for its own answer.
                    started_ = true;
                    meanwhile_();
                    ran_.store(true, std::memory_order_release);
                }
                fanotify_response response{event->fd, FAN_ALLOW};
                (void)!::write(group_, &response, sizeof response);
            }
            // The response names the event by this descriptor, so it is closed only afterwards.
            if (event->fd >= 0) ::close(event->fd);
        }
    }
}

}  // namespace quilltest
