/*
 * Fills one progress row from a task and checks what its bar, percentage, file name and waiting
 * label show. The fixture stores progress and status in the task before the row is filled, and
 * keeps the task so that a test can change it later. Progress then reaches the row by two paths: a
 * value passed in a report, or a fresh look at the task after its fields changed. The two treat
 * odd values differently: a stored 1e300 leaves an empty bar without text, while a reported 1e300
 * fills the bar to 100%.
 */
#include "remote/CProgressCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ProgressTestSupport.h"
#include "transfer/CTaskObject.h"

using namespace platform;
using namespace quilltest;

namespace {

class CProgressCellTest : public UITest {
protected:
    std::shared_ptr<CProgressCell> rowFor(std::optional<double> progress, uint64_t status) {
        task = std::make_shared<CTaskObject>();
        task->setTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeDownload);
        task->setLocalFileName(std::string("movie.mp4"));
        task->setTaskProgress(progress);
        task->setTaskStatu(status);
        auto row = CProgressCell::loadFromInterfaceFile();
        row->fillWithTask(task);
        return row;
    }
    std::shared_ptr<CTaskObject> task;
};

TEST_F(CProgressCellTest, ANewRowPreparesItsBarFromTheStoredProgressOnlyWithinRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> stored;
        float bar;
        std::string percent;
    };
    // Percentages are cut, not rounded: 0.999 gives "99%". A stored 1.0 already counts as out of
    // range and leaves the text empty, whereas no stored value at all gives "0%".
    for (const Case& c : {Case{std::nullopt, 0.0f, "0%"}, Case{0.25, 0.25f, "25%"}, Case{0.999, 0.999f, "99%"},
                          Case{1.0, 0.0f, ""}, Case{1.2, 0.0f, ""}, Case{-1.0, 0.0f, ""}, Case{nan, 0.0f, ""},
                          Case{1e300, 0.0f, ""}}) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
        auto row = rowFor(c.stored, CTaskObject::kStatuWaiting);
        EXPECT_FLOAT_EQ(row->progressView()->progress(), c.bar);
        EXPECT_EQ(row->progressNumberLabel()->text(), c.percent);
        EXPECT_EQ(row->fileNameLable()->text(), "movie.mp4");
        EXPECT_FALSE(row->waittingLabel()->isHidden());
        EXPECT_TRUE(row->progressView()->isHidden());
    }
}

TEST_F(CProgressCellTest, ProgressReportsShowWholePercentagesAndIgnoreWhatIsNotANumber) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> report;
        float bar;
        std::string percent;
    };
    // Finite reports are clamped to 0..1, and a whole percentage of zero is left blank, so 0.004
    // moves the bar without any text. Missing, NaN and infinite reports keep the earlier 30%.
    for (const Case& c : {Case{0.004, 0.004f, ""}, Case{0.5, 0.5f, "50%"}, Case{1.0, 1.0f, "100%"},
                          Case{std::nullopt, 0.3f, "30%"}, Case{std::nan(""), 0.3f, "30%"}, Case{inf, 0.3f, "30%"},
                          Case{-inf, 0.3f, "30%"}, Case{1e300, 1.0f, "100%"}, Case{-0.2, 0.0f, ""}}) {
        SCOPED_TRACE(c.report ? std::to_string(*c.report) : "none");
        auto row = rowFor(std::nullopt, CTaskObject::kStatuWaiting);
        // The nonzero starting point tells an ignored report, which stays at 30%, from one that
        // resets the row.
        row->didChangeProgressCell(0.3);
        ASSERT_EQ(row->progressNumberLabel()->text(), "30%");
        row->didChangeProgressCell(c.report);
        EXPECT_FLOAT_EQ(row->progressView()->progress(), c.bar);
        EXPECT_EQ(row->progressNumberLabel()->text(), c.percent);
        EXPECT_FALSE(row->progressView()->isHidden());
        EXPECT_TRUE(row->waittingLabel()->isHidden());
    }
}

TEST_F(CProgressCellTest, AReportOnAWaitingRowShowsTheBarInPlaceOfTheLabel) {
    auto row = rowFor(0.4, CTaskObject::kStatuWaiting);
    EXPECT_EQ(ScreenDescriber::joinedLabelTexts(*row), "movie.mp4 | Waiting");
    row->didChangeProgressCell(std::nan(""));
    EXPECT_EQ(ScreenDescriber::joinedLabelTexts(*row), "movie.mp4 | Waiting") << "a NaN report changes nothing";
    // The task still stores 0.4, so "41%" can come just from the report.
    row->didChangeProgressCell(0.41);
    EXPECT_EQ(ScreenDescriber::joinedLabelTexts(*row), "movie.mp4 | 41%");
}

TEST_F(CProgressCellTest, RunningShowsTheStoredPercentageOrZero) {
    auto row = rowFor(0.4, CTaskObject::kStatuWaiting);
    task->setTaskStatu(CTaskObject::kStatuRunning);
    // A missing name keeps the old file name, while the new status and the stored 0.4 are read
    // from the task.
    row->didChangeCell(std::nullopt);
    EXPECT_EQ(ScreenDescriber::joinedLabelTexts(*row), "movie.mp4 | 40%");
    EXPECT_FLOAT_EQ(row->progressView()->progress(), 0.4f);
    task->setTaskProgress(std::nullopt);
    row->updateTaskStatus();
    EXPECT_EQ(row->progressNumberLabel()->text(), "0%");
    // A running row shows "0%" for NaN, unlike a freshly filled waiting row, which leaves the text
    // empty.
    task->setTaskProgress(std::numeric_limits<double>::quiet_NaN());
    row->updateTaskStatus();
    EXPECT_EQ(row->progressNumberLabel()->text(), "0%");
    row->didChangeCell(std::string("part2.bin"));
    EXPECT_EQ(row->fileNameLable()->text(), "part2.bin");
}

}  // namespace
