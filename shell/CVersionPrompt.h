#pragma once
#include <string>

// What the application delegate asks of the new-version prompt after the
// first-start work and on each return to the foreground: compare the running
// version with the stored ones and tell the user when an update is due.
class CVersionPrompt {
public:
    virtual ~CVersionPrompt() = default;
    virtual void checkForVresion(const std::string& version) = 0;
};
