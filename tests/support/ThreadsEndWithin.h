#pragma once
#include <chrono>
#include <functional>
#include <vector>

namespace quilltest {

// Runs each body on a thread of its own and waits until every one has
// ended, for at most `ceiling`: a guard against a freeze (a thread that
// waits for ever on a lock), never a measure of speed. False when they had
// not all ended by then; the threads are then left behind, still running or
// frozen, so each body must hold a share of whatever it uses.
bool threadsEndWithin(std::vector<std::function<void()>> bodies,
                      std::chrono::seconds ceiling = std::chrono::minutes(2));

}  // namespace quilltest
