#pragma once
#include "FakeConnector.h"
#include "TestContainer.h"
#include "core/CFileObject.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskProgressHooks.h"

#include "platform/ui/UITableViewCell.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quilltest {

// A progress row that records what the task centre told it.
class RecordingRow : public platform::UITableViewCell, public CTaskProgressCellDelegate {
public:
    void didChangeCell(const std::optional<std::string>& fileName) override { names.push_back(fileName); }
    void didChangeProgressCell(std::optional<double> progress) override { progresses.push_back(progress); }
    void didFailedProgressCell() override { ++failedMarks; }
    void didCaneledProgressCell() override { ++canceledMarks; }

    std::vector<std::optional<std::string>> names;
    std::vector<std::optional<double>> progresses;
    int failedMarks = 0;
    int canceledMarks = 0;
};

// A progress screen that makes a RecordingRow per task and keeps it.
class RecordingProgressScreen : public TaskProgressScreen {
public:
    void addTaskCell(const std::shared_ptr<CTaskObject>& task) override;
    void deleteTaskCell(const std::shared_ptr<CTaskObject>& task) override;
    // The row made for the task (also after it was deleted).
    std::shared_ptr<RecordingRow> rowOf(const std::shared_ptr<CTaskObject>& task) const;

    std::vector<std::shared_ptr<CTaskObject>> added;
    std::vector<std::shared_ptr<CTaskObject>> deleted;

private:
    std::vector<std::pair<std::shared_ptr<CTaskObject>, std::shared_ptr<RecordingRow>>> rows_;
};

// A fresh container, a fresh task centre, a scripted connector for every
// service, a recording progress screen, plenty of free space and a keep-awake
// count of zero.
class TaskCenterFixture : public TestContainer {
public:
    // Installs a module for every service that has none yet.
    static void installTaskModules();

protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<CTaskCenter> center() const { return CTaskCenter::sharedTaskCenter(); }
    // Forgets the task centre, as a restart of the application does.
    void restartTaskCenter();
    // Reads the saved tasks back and lets the main loop run on to the
    // scheduling pass that follows (after the first screen).
    void loadSavedTasks();

    // A file record.
    static std::shared_ptr<CFileObject> record(const std::string& name, const std::string& folder,
                                               int64_t size = 1000, uint64_t flags = CFileObject::kFlagFile);
    // Queues the records as one request of the mode and makes the tasks:
    // downloads go to Documents, uploads to "/incoming"; FTP-family requests
    // get a server record of their kind.
    void request(uint64_t mode, const std::vector<std::shared_ptr<CFileObject>>& records);
    // n downloads (or uploads) named prefix1, prefix2, ...
    void requestMany(uint64_t mode, int count, const std::string& prefix);

    void setSingleTransfer(bool on);
    void setFreeSpace(uint64_t bytes);
    int64_t keepAwakeCount() const;

    static std::vector<std::string> namesOf(const CTaskCenter::TaskList& tasks);
    // Names of the tasks the connector has been handed, in order.
    std::vector<std::string> startedNames() const;

    std::shared_ptr<FakeConnector> connector;
    std::shared_ptr<RecordingProgressScreen> screen;
};

}  // namespace quilltest
