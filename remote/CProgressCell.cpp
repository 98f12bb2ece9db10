/*
 * Builds and updates the row that shows one transfer. fillWithTask prepares the texts, name and
 * bar, then goes through didChangeCell to updateTaskStatus, which turns the task's status bits
 * into one visible label or the bar. Later changes of status come in through the delegate methods
 * and end in updateTaskStatus too, while didChangeProgressCell moves the bar without reading the
 * task. The row holds its task weakly, so a status update after the task is gone leaves the
 * display as it was.
 */
#include "remote/CProgressCell.h"

#include <cmath>
#include <unordered_set>

#include "core/CFileObject.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/InterfaceFile.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskErrorCode.h"

using namespace platform;

namespace {
std::string progressCellLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

std::shared_ptr<UILabel> makeLabel(const Rect& frame, double fontSize) {
    auto label = std::make_shared<UILabel>();
    label->setFrame(frame);
    label->setFont(Font::systemFontOfSize(fontSize));
    return label;
}

// The row's parts for a row `width` points wide.
std::shared_ptr<CProgressCell> buildRow(double width) {
    auto cell = std::make_shared<CProgressCell>();
    cell->setFrame(Rect(0, 0, width, 50));
    return cell;
}
}  // namespace

// The waiting, paused and failed labels share one frame and overlap the bar, so only one of them,
// or the bar, may be visible at a time. Nothing is hidden here: that waits for the first
// updateTaskStatus with a live task.
CProgressCell::CProgressCell()
    : fileTypeImageView_(std::make_shared<UIImageView>(Rect(5, 10, 30, 30))),
      fileNameLable_(makeLabel(Rect(39, 4, 238, 21), 15.0)),
      progressView_(std::make_shared<UIProgressView>()),
      progressNumberLabel_(makeLabel(Rect(250, 26, 60, 18), 12.0)),
      waittingLabel_(makeLabel(Rect(39, 26, 200, 18), 12.0)),
      canceledLabel_(makeLabel(Rect(39, 26, 200, 18), 12.0)),
      failedLabel_(makeLabel(Rect(39, 26, 200, 18), 12.0)),
      moreFilesLabel_(makeLabel(Rect(39, 38, 200, 12), 10.0)) {
    setFrame(Rect(0, 0, 320, 50));
    progressView_->setFrame(Rect(39, 34, 200, 2));
    auto content = contentView();
    content->setFrame(bounds());
    addSubview(content);
    for (const std::shared_ptr<UIView>& part :
         std::initializer_list<std::shared_ptr<UIView>>{fileTypeImageView_, fileNameLable_, progressView_,
                                                        progressNumberLabel_, waittingLabel_, canceledLabel_,
                                                        failedLabel_, moreFilesLabel_}) {
        content->addSubview(part);
    }
    progressNumberLabel_->setTextAlignment(NSTextAlignment::Right);
}

void CProgressCell::registerInterfaceFiles() {
    // The phone name stands for both layouts, since the two builders are registered in the same
    // pass.
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
        contents.addObject(std::static_pointer_cast<UIView>(buildRow(320)));
    });
    // buildRow widens only the row, as the parts keep the constructor's frames for 320 points. The
    // bar here ends at 39 + 400 = 439, short of the percentage at 460, which itself ends at 520 of
    // 540.
    InterfaceFile::registerBuilder(kInterfaceFilePad, [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
        auto cell = buildRow(540);
        cell->fileNameLable()->setFrame(Rect(39, 4, 460, 21));
        cell->progressView()->setFrame(Rect(39, 34, 400, 2));
        cell->progressNumberLabel()->setFrame(Rect(460, 26, 60, 18));
        contents.addObject(std::static_pointer_cast<UIView>(cell));
    });
}

std::shared_ptr<CProgressCell> CProgressCell::loadFromInterfaceFile() {
    registerInterfaceFiles();
    bool pad = Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad;
    return InterfaceFile::firstObjectOfClass<CProgressCell>(pad ? kInterfaceFilePad : kInterfaceFile);
}

std::optional<int> CProgressCell::wholePercent(double progress) {
    // Without this check the clamp below would turn NaN into 0 and positive infinity into 100,
    // hiding a bad value from the callers.
    if (!std::isfinite(progress)) return std::nullopt;
    double clamped = std::min(1.0, std::max(0.0, progress));
    // Truncation keeps 100 for a finished transfer: 0.999 gives 99, while 1.7 is clamped to 1.0
    // and gives 100.
    return static_cast<int>(std::trunc(clamped * 100.0));
}

std::string CProgressCell::percentText(int percent) { return std::to_string(percent) + "%"; }

std::string CProgressCell::moreFilesText(const CTaskObject& task) {
    const auto* chain = dynamic_cast<const CFTPTask*>(&task);
    if (!chain || !chain->isHasSubTask()) return {};
    // The parts after this one, each counted once (a chain read from a file
    // is not trusted to end).
    std::unordered_set<const CFTPTask*> seen{chain};
    size_t more = 0;
    // The set starts with the task itself, so a loop back to it ends the count. From A, the chain
    // A, B, C gives 2, and A, B, A gives 1.
    for (auto part = chain->nextTask(); part && seen.insert(part.get()).second; part = part->nextTask()) ++more;
    if (more == 0) return {};
    if (more == 1) return progressCellLocalized("Progress_Cell_Label_One_More_File_Key");
    return Bundle::format(progressCellLocalized("Progress_Cell_Label_More_Files_Key"), static_cast<uint64_t>(more));
}

void CProgressCell::setName(const std::string& name) {
    fileNameLable_->setText(name);
    fileTypeImageView_->setImage(CFileObject::fileIconWithExtension(TextUtils::pathExtension(name)));
}

void CProgressCell::fillWithTask(const std::shared_ptr<CTaskObject>& task) {
    waittingLabel_->setText(progressCellLocalized("Progress_Cell_Label_Waitting_Key"));
    canceledLabel_->setText(progressCellLocalized("Progress_Cell_Label_Paused_Key"));
    failedLabel_->setText(progressCellLocalized("Progress_Cell_Label_Failed_Key"));
    // Must come before didChangeCell below, because updateTaskStatus reads the task from this
    // field.
    cellTaskObj_ = task;
    setName(task ? task->stringTaskFileName().value_or("") : std::string());
    // The bar is prepared from the stored progress; a value outside [0, 1)
    // (a finished or damaged record) shows an empty bar and no percentage.
    auto x = static_cast<float>(task ? task->taskProgress().value_or(0.0) : 0.0);
    // NaN fails both comparisons and lands in the else branch, so wholePercent always has a value
    // to dereference here. The narrowing to float counts too: 0.99999999 becomes 1.0f and is
    // treated as finished.
    if (x >= 0.0f && x < 1.0f) {
        progressView_->setProgress(x);
        progressNumberLabel_->setText(percentText(*wholePercent(x)));
    } else {
        progressView_->setProgress(0.0f);
        progressNumberLabel_->setText("");
    }
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    fileNameLable_->setLineBreakMode(NSLineBreakMode::ByTruncatingMiddle);
    didChangeCell(std::nullopt);
}

void CProgressCell::showBar(bool shown) {
    progressView_->setHidden(!shown);
    progressNumberLabel_->setHidden(!shown);
}

void CProgressCell::updateTaskStatus() {
    auto task = cellTaskObj();
    if (!task) return;
    // Worked out anew on each status update, so the count follows the task as it stands now.
    const std::string more = moreFilesText(*task);
    moreFilesLabel_->setText(more);
    moreFilesLabel_->setHidden(more.empty());
    uint64_t status = task->taskStatu();
    // Hides the bar and all three labels but the given one; nullptr matches none of them, so all
    // three are hidden.
    auto showOnly = [this](const std::shared_ptr<UILabel>& label) {
        showBar(false);
        for (auto& l : {failedLabel_, canceledLabel_, waittingLabel_}) l->setHidden(l != label);
    };
    // Several bits may be set at once, and the order of the tests decides: failed wins over
    // stopped, stopped over waiting, and waiting over running.
    if (status & CTaskObject::kStatuFailed) {
        // A cause the user can mend is named.
        const uint64_t code = task->errorCode();
        // Set again at every failure, so a cause named for an earlier one does not linger; codes
        // not listed get the general text.
        failedLabel_->setText(progressCellLocalized(
            code == TaskErrorCode::kDownloadFolderMissing ? "Progress_Cell_Label_Failed_Folder_Missing_Key"
            : code == TaskErrorCode::kUploadFileCutShort  ? "Progress_Cell_Label_Failed_File_Cut_Short_Key"
            : code == TaskErrorCode::kUploadPlaceRefused  ? "Progress_Cell_Label_Refused_Private_File_Key"
            : code == TaskErrorCode::kDownloadPlaceRefused ? "Progress_Cell_Label_Refused_Private_Folder_Key"
            : code == TaskErrorCode::kUploadOutsideContainer ? "Progress_Cell_Label_Refused_Outside_File_Key"
            : code == TaskErrorCode::kUploadNotRegularFile ? "Progress_Cell_Label_Refused_Not_Plain_File_Key"
            : code == TaskErrorCode::kUploadThroughLink   ? "Progress_Cell_Label_Refused_Linked_File_Key"
            : code == TaskErrorCode::kDirectionRefused    ? "Progress_Cell_Label_Refused_Direction_Key"
                                                          : "Progress_Cell_Label_Failed_Key"));
        showOnly(failedLabel_);
    } else if (status & CTaskObject::kStatuStopped) {
        showOnly(canceledLabel_);
    } else if (status & CTaskObject::kStatuWaiting) {
        showOnly(waittingLabel_);
    } else if (status & CTaskObject::kStatuRunning) {
        showOnly(nullptr);
        // Has to follow showOnly, which hides the bar.
        showBar(true);
        auto progress = task->taskProgress();
        std::optional<int> percent = progress ? wholePercent(*progress) : std::nullopt;
        progressNumberLabel_->setText(percentText(percent.value_or(0)));
    } else {
        // With none of the four bits set, the labels, the bar and the swipe menu stay as they
        // were.
        return;
    }
    // The callback holds the row weakly, so closing the menu does not keep a discarded row alive.
    // shared_from_this needs the row to be owned by a shared_ptr already, which rules out a call
    // from the constructor.
    std::weak_ptr<CProgressCell> weak = std::static_pointer_cast<CProgressCell>(shared_from_this());
    hideMenuOptionsAnimated(false, [weak](bool) {
        if (auto cell = weak.lock()) cell->setNeedsButtonsReload();
    });
}

void CProgressCell::didChangeProgressCell(std::optional<double> progress) {
    // An absent or non-finite report changes nothing.
    if (!progress || !std::isfinite(*progress)) return;
    // A hidden bar means a status label is showing; a progress report replaces it without waiting
    // for a status change.
    if (progressView_->isHidden()) {
        showBar(true);
        for (auto& l : {failedLabel_, canceledLabel_, waittingLabel_}) l->setHidden(true);
    }
    progressView_->setProgress(static_cast<float>(*progress));
    int p = *wholePercent(*progress);
    // Below one percent the number is left blank: 0.004 gives 0 and an empty text, whereas
    // updateTaskStatus writes "0%" for a running task.
    progressNumberLabel_->setText(p != 0 ? percentText(p) : std::string());
}

void CProgressCell::didChangeCell(const std::optional<std::string>& fileName) {
    if (fileName) setName(*fileName);
    updateTaskStatus();
}
