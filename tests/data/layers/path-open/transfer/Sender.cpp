#include "low/Low.h"

#include <cstdio>
#include <string>

// A comment naming std::fopen(path) is no fault, and neither is "::open(" in a text.
const char* kText = "::open(";

// A transfer that opens its local file by its path: the fault.
std::FILE* openSource(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

int used() { return lowValue(); }
