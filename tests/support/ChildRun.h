#pragma once
#include <string>
#include <utility>
#include <vector>

namespace quilltest {

// Runs this test executable again in a child process with a gtest filter,
// for settings a library reads once per process (the time zone, the locale).
// The child gets this process's environment without the variables whose
// names begin with one of `dropPrefixes` (and without GTEST_ ones), plus
// `extra` ("NAME=value"). True when the child ran and every test passed.
bool runTestsInChild(const std::string& filter, const std::vector<std::string>& dropPrefixes,
                     const std::vector<std::string>& extra);

}  // namespace quilltest
