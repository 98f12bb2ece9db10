#pragma once
#include "remote/CBaseProgressViewController.h"

// The download tab of the progress screen.
class CDownloadTaskViewController : public CBaseProgressViewController {
public:
    void viewDidLoad() override;
    std::string promptForEmptyRuningTask() const override;
    std::string promptForEmptyFinishedTask() const override;

protected:
    CTaskCenter::HistoryList historyOfDirection() const override;
    void cleanupHistoryOfDirection(const CTaskCenter::HistoryList& entries) override;
    uint64_t directionOperationBit() const override { return kOperationDownloadTab; }
};
