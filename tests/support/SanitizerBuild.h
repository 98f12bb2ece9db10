#pragma once

namespace quilltest {

// Whether the tests run in a sanitizer build: true when the address or the
// thread checker's run-time is linked into this process, or, given a path,
// into that executable (for a console session it is the application's run
// that costs, not the test's). The run-time is looked for, not a compile-time
// flag: the address-checked build compiles the test code without the
// checkers and takes those objects from the release-like build's cache.
// Tests whose inputs are sized to prove time or memory bounds use this to
// take inputs just large enough for the same code paths: under the checkers
// every pixel or entry costs ten to fifty times as much, and the release-like
// build still proves the bounds at full size.
bool sanitizerBuild(const char* executable = nullptr);

}  // namespace quilltest
