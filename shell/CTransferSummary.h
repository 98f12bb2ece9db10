#pragma once
#include <cstdint>
#include <string>

// The transfers under way as the progress areas (the menu's and the
// navigation stacks') show them: the bar's fraction and its caption.
class CTransferSummary {
public:
    // The task centre's counts now.
    static CTransferSummary current();

    // No transfer is under way, and none is being read back.
    bool isEmpty() const { return total_ == 0 && !reading_; }
    // Several tasks: the share of them that run; one run left: its progress.
    float barProgress() const;
    // "running of total" items, or the number of items of the last run;
    // while the saved transfers are read back, that they are, with the
    // number listed so far.
    std::string caption() const;

private:
    int64_t running_ = 0;
    int64_t total_ = 0;
    float progress_ = 0.0f;
    bool reading_ = false;
    int64_t readSoFar_ = 0;
};
