#pragma once
#include <initializer_list>
#include <string>
#include <utility>

// Settings of a run read from the environment, such as a service's
// addresses, so that a run can be pointed at another server (a local one,
// for tests) without a change to the code.
class CEnvironmentSettings {
public:
    // Each named variable that is set and not empty replaces its field; the
    // others keep theirs.
    static void read(std::initializer_list<std::pair<const char*, std::string*>> fields);
};
