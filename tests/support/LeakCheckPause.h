#pragma once

// Pauses the leak checker while it lives, for allocations that a system
// library leaks (not ours). The checker's entry points are looked up as weak
// symbols: they exist only when the run-time of the address checker is
// linked, so the same test code compiles alike in every build and does
// nothing where no checker runs.
extern "C" {
void __lsan_disable() __attribute__((weak));
void __lsan_enable() __attribute__((weak));
}

namespace quilltest {

class LeakCheckPause {
public:
    explicit LeakCheckPause(bool on = true) : on_(on && __lsan_disable && __lsan_enable) {
        if (on_) __lsan_disable();
    }
    ~LeakCheckPause() {
        if (on_) __lsan_enable();
    }
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;

private:
    bool on_;
};

}  // namespace quilltest
