#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/SwipeMenuCell.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIProgressView.h"
#include "transfer/TaskProgressHooks.h"

class CTaskObject;

// The row of one unfinished transfer on the progress screen: the file's icon
// and name and either a progress bar with a whole percentage or one of the
// waiting, paused and failed labels; a chain of files sent over one
// connection adds how many files come after the one it names. The task centre drives it directly
// (CTaskProgressCellDelegate), whether or not the screen is shown; its swipe
// menu's buttons come from the progress screen's tab.
class CProgressCell : public platform::SwipeMenuCell, public CTaskProgressCellDelegate {
public:
    static constexpr const char* kInterfaceFile = "CProgressCell";
    static constexpr const char* kInterfaceFilePad = "CProgressCell-iPad";

    CProgressCell();

    // Registers the builders of the row's interface files (once).
    static void registerInterfaceFiles();
    // A fresh row from the interface file of the device.
    static std::shared_ptr<CProgressCell> loadFromInterfaceFile();

    std::shared_ptr<platform::UIImageView> fileTypeImageView() const { return fileTypeImageView_; }
    std::shared_ptr<platform::UILabel> fileNameLable() const { return fileNameLable_; }
    std::shared_ptr<platform::UIProgressView> progressView() const { return progressView_; }
    std::shared_ptr<platform::UILabel> progressNumberLabel() const { return progressNumberLabel_; }
    std::shared_ptr<platform::UILabel> waittingLabel() const { return waittingLabel_; }
    std::shared_ptr<platform::UILabel> canceledLabel() const { return canceledLabel_; }
    std::shared_ptr<platform::UILabel> failedLabel() const { return failedLabel_; }
    std::shared_ptr<platform::UILabel> moreFilesLabel() const { return moreFilesLabel_; }

    std::shared_ptr<CTaskObject> cellTaskObj() const { return cellTaskObj_.lock(); }
    void setCellTaskObj(const std::shared_ptr<CTaskObject>& task) { cellTaskObj_ = task; }

    // Fills a new row for the task: texts, name, icon, the bar prepared from
    // the task's stored progress, then the status display.
    void fillWithTask(const std::shared_ptr<CTaskObject>& task);

    // CTaskProgressCellDelegate.
    void didChangeCell(const std::optional<std::string>& fileName) override;
    void didChangeProgressCell(std::optional<double> progress) override;
    void didFailedProgressCell() override { updateTaskStatus(); }
    void didCaneledProgressCell() override { updateTaskStatus(); }

    // Shows the label or bar of the task's status and closes the swipe menu,
    // so that its next showing has the buttons of the new status.
    void updateTaskStatus();

    // The whole percentage of a progress value (0 to 1; values beyond are
    // taken as the nearer end); nothing for a value that is not finite.
    static std::optional<int> wholePercent(double progress);
    // "%d%%" of the whole percentage.
    static std::string percentText(int percent);
    // "and N more files" for the parts of a chain after the one the task
    // stands at; empty for a task of one file.
    static std::string moreFilesText(const CTaskObject& task);

private:
    void showBar(bool shown);
    void setName(const std::string& name);

    std::shared_ptr<platform::UIImageView> fileTypeImageView_;
    std::shared_ptr<platform::UILabel> fileNameLable_;
    std::shared_ptr<platform::UIProgressView> progressView_;
    std::shared_ptr<platform::UILabel> progressNumberLabel_;
    std::shared_ptr<platform::UILabel> waittingLabel_;
    std::shared_ptr<platform::UILabel> canceledLabel_;
    std::shared_ptr<platform::UILabel> failedLabel_;
    std::shared_ptr<platform::UILabel> moreFilesLabel_;
    std::weak_ptr<CTaskObject> cellTaskObj_;
};
