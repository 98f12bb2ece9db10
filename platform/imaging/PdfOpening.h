#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/imaging/PdfHelperClient.h"

namespace platform {

// A PDF file's shared opening (PdfHelperClient::shared) made on a thread of
// its own, so that a file whose opening is costly (up to the drawing
// process's bounds) never holds the main thread: the answer comes on the main
// run loop. Ending the PdfOpening (cancel(), or its last holder letting go)
// ends a drawing process still opening the file and drops the answer, so
// that whoever asked may be gone before it comes. Made and ended on the main
// thread.
class PdfOpening {
public:
    // The opening (null when the file cannot be read) and why.
    using Done = std::function<void(std::shared_ptr<PdfHelperClient> file, PdfHelperClient::OpenStatus status)>;

    // Starts opening the file with the password; `done` runs on the main run
    // loop unless the opening is ended first. A file already open (or known
    // unreadable) is answered on the loop's next turn.
    static std::shared_ptr<PdfOpening> start(const std::string& path, const std::optional<std::string>& password,
                                             Done done);
    ~PdfOpening();
    PdfOpening(const PdfOpening&) = delete;
    PdfOpening& operator=(const PdfOpening&) = delete;

    void cancel();
    // Whether the answer is still to come.
    bool isPending() const;
    // The openings the current owner started whose answer is still to come
    // (for tests).
    static size_t pendingCount();
    // That count, held by the owner (declared by the application's owner).
    struct Pending;

    struct State;
    explicit PdfOpening(std::shared_ptr<State> state);

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
