#pragma once
#include <cstddef>
#include <string>

#include "platform/helper/HelperProcess.h"
#include "platform/imaging/MediaProbeAnswer.h"

namespace platform {

// The application's side of the media probe (MediaProbeService, the
// quillmere-media executable beside the application's): each song or video
// file is opened there first, through the application's own descriptor, and
// only a file it opened within its bounds is opened by the application. The
// answers are kept per file as it is on disk (device, inode, size, change
// time), so a file is probed once until it changes, and a library is read by
// one process in one pass, started again when a file ends it. Safe from any
// thread: a few processes serve the threads that ask at once.
class MediaProbeClient {
public:
    // The longest wait for an answer, however loaded the machine: the probe
    // itself stops after a few seconds of processor time.
    static constexpr int kAnswerTimeoutMs = 60000;
    // Processes kept waiting for the next file, and answers kept (by count
    // and by the memory they hold).
    static constexpr size_t kIdleProcesses = 2;
    // Files read at once, each by a process that may take its whole bound:
    // a thread that would read one more waits for one to be handed back.
    static constexpr size_t kBusyProcesses = 4;
    static constexpr size_t kKeptAnswers = 4096;
    static constexpr size_t kKeptAnswerBytes = 4u << 20;

    // The answer for the regular file open at the descriptor (which stays
    // the caller's), its tags cut to what a row shows; one that could not be
    // opened within the probe's bounds, or with no probe to ask, has
    // `opened` false and its reason. Only the file's own verdicts are kept:
    // a probe stopped or stalled answers `again`, and the file is asked for
    // anew next time.
    // `extension` is the file name's (MediaInput::extensionOf).
    static MediaProbeAnswer probe(int fd, const std::string& extension = {});

    // A probe process for a conversation of several messages
    // (MediaDemuxSession): one waiting for a file, or a new one; its pid is
    // -1 with `why` set when none can be had. It counts as busy (the
    // application's end ends it) until handed back: to wait for the next
    // file when `usable` (its conversation ended cleanly), else ended. Waits
    // while kBusyProcesses are taken; a taker takes no second one before it
    // hands the first back.
    static HelperProcess::Started takeProcess(const char** why);
    static void giveBackProcess(HelperProcess::Started process, bool usable);

    // Where the probe's executable is: the environment's
    // QUILLMERE_MEDIA_PROBE when set (the tests' build folder), else
    // quillmere-media beside the running executable.
    static std::string probePath();
    // The application's end: every probe is ended and no new one starts.
    static void endAll();
    // Forgets the answers kept and ends the probes waiting for a file (for
    // tests and benchmarks that measure a first reading).
    static void forgetAnswers();
};

}  // namespace platform
