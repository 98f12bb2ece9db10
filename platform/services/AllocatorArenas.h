#pragma once

namespace platform {

// The process's memory allocator keeps one arena for every thread. A long
// listing's records are made on the worker that read it and freed on the
// main thread; with an arena for each new thread, each listing of a long
// folder landed in another arena, and every arena kept the pages it had
// held: a folder of 100,000 entries opened again and again took some
// 30 MiB more each time. With one arena the next listing reuses what the
// last one freed.
class AllocatorArenas {
public:
    // Called at the start of main, before any thread: the application and
    // the benchmarks that measure it.
    static void limit();
    // Whether limit() ran: work split over threads that all allocate (the
    // task files read at start-up) then waits on the one arena's lock more
    // than it gains, and is better done on one thread.
    static bool limited();
};

}  // namespace platform
