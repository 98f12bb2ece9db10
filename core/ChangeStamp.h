#pragma once
#include <atomic>
#include <cstdint>

// One increasing sequence of stamps for the whole process. A record that is
// saved to a file stamps itself whenever a stored field changes; a save
// remembers the newest stamp of what it wrote, so a record (and what it
// holds) whose newest stamp is still that one has not changed since and need
// not be archived again. Stamps are never reused, so a later change can
// never look like the state that was saved. Process-wide, not the owner's:
// a record outlives the owner it was made in (a restart of the task centre,
// a test's next owner), and its stamps must still never repeat.
class ChangeStamp {
public:
    static uint64_t next() { return counter().fetch_add(1) + 1; }

private:
    static std::atomic<uint64_t>& counter() {
        static std::atomic<uint64_t> value{0};
        return value;
    }
};
