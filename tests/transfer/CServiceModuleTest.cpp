// The task centre asks the installed module of a request's service for its
// tasks: a new service is one module.
#include "TaskCenterFixture.h"

#include "platform/services/InstanceOwner.h"
#include "transfer/CBoxTaskObject.h"
#include "transfer/CServiceModule.h"
#include "transfer/CTaskObject.h"

#include <gtest/gtest.h>

namespace quilltest {
namespace {

using Task = CTaskObject;

// A task of a service the centre knows nothing else about.
class ProbeTask : public CTaskObject {
public:
    std::optional<std::string> remoteFolder;
};

class CServiceModuleTest : public TaskCenterFixture {
protected:
    static constexpr uint64_t kProbeBit = Task::kModeSMB;

    static CServiceModule probeModule(uint64_t directions) {
        CServiceModule module;
        module.serviceBit = kProbeBit;
        module.directionBits = directions;
        module.makeTask = [](const CServiceTaskRequest& request) -> std::shared_ptr<CTaskObject> {
            auto task = std::make_shared<ProbeTask>();
            task->remoteFolder = request.remoteFolder();
            return task;
        };
        return module;
    }
};

TEST_F(CServiceModuleTest, AnInstalledModuleMakesTheTasksOfItsServiceInTheDirectionsItServes) {
    struct Case {
        const char* name;
        uint64_t directions;
        uint64_t direction;
        bool listed;
    };
    const Case cases[] = {
        {"upload served", Task::kModeUpload, Task::kModeUpload, true},
        {"download served", Task::kModeUpload | Task::kModeDownload, Task::kModeDownload, true},
        {"download not served", Task::kModeUpload, Task::kModeDownload, false},
        {"no direction", 0, Task::kModeUpload, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restartTaskCenter();
        CServiceModule::install(probeModule(c.directions));
        request(kProbeBit | c.direction, {record("a.txt", c.direction == Task::kModeDownload ? "/pub" : documents(), 42)});
        const auto& list = c.direction == Task::kModeDownload ? center()->downloadArray() : center()->uploadArray();
        ASSERT_EQ(list.size(), c.listed ? 1u : 0u);
        if (!c.listed) continue;
        auto task = std::dynamic_pointer_cast<ProbeTask>(list[0]);
        ASSERT_TRUE(task) << "the module's own task class";
        EXPECT_EQ(task->taskMode(), kProbeBit | c.direction);
        EXPECT_EQ(task->totalSize(), 42u);
        EXPECT_EQ(task->localFileName(), std::optional<std::string>("a.txt"));
        EXPECT_EQ(task->remoteFolder,
                  std::optional<std::string>(c.direction == Task::kModeDownload ? "/pub" : "/incoming"));
    }
}

TEST_F(CServiceModuleTest, AServiceWithoutAModuleMakesNoTask) {
    auto none = probeModule(Task::kModeUpload);
    none.makeTask = nullptr;
    CServiceModule::install(none);
    request(kProbeBit | Task::kModeUpload, {record("a.txt", documents())});
    EXPECT_TRUE(center()->uploadArray().empty());
}

// A cloud download names its file by the service's own listed record, which
// only the connector's layer reads: without it the record is not queued,
// with it the task carries what the filler set.
TEST_F(CServiceModuleTest, ACloudDownloadIsQueuedOnlyWithTheSourceTheConnectorLayerFills) {
    request(Task::kModeBox | Task::kModeDownload, {record("a.txt", "/pub")});
    EXPECT_TRUE(center()->downloadArray().empty());
    request(Task::kModeBox | Task::kModeUpload, {record("b.txt", documents())});
    ASSERT_EQ(center()->uploadArray().size(), 1u) << "an upload needs no source";

    auto module = CBoxTaskObject::serviceModule();
    module.fillDownloadSource = [](CTaskObject& task, const std::shared_ptr<CFileObject>& record) {
        if (record->stringFileName() != std::optional<std::string>("a.txt")) return false;
        dynamic_cast<CBoxTaskObject&>(task).setDownloadBoxID(std::string("4711"));
        return true;
    };
    CServiceModule::install(module);
    request(Task::kModeBox | Task::kModeDownload, {record("a.txt", "/pub"), record("other.txt", "/pub")});
    ASSERT_EQ(center()->downloadArray().size(), 1u) << "a record the filler refuses makes no task";
    auto box = std::dynamic_pointer_cast<CBoxTaskObject>(center()->downloadArray()[0]);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->downloadBoxID(), std::optional<std::string>("4711"));
    EXPECT_EQ(box->localFilePath(), std::optional<std::string>(documents()));
}

// A task hands itself to the connector installed for its service in the
// current owner; without one, to the one its module makes, once per owner,
// so a new owner (the next run, the next test) gets a connector of its own.
// The modules are the owner's too: a new owner starts without them.
TEST_F(CServiceModuleTest, ATaskFindsTheConnectorItsModuleMakesOncePerOwner) {
    std::vector<std::shared_ptr<CWrapperObject>> made;
    auto module = probeModule(Task::kModeUpload);
    module.connector = [&made]() -> std::shared_ptr<CWrapperObject> {
        made.push_back(FakeConnector::install({}));
        return made.back();
    };
    CServiceModule::install(module);
    CWrapperObject::installConnector(kProbeBit, connector);
    EXPECT_EQ(CServiceModule::connectorFor(kProbeBit), connector) << "the installed one comes first";
    EXPECT_TRUE(made.empty());

    CWrapperObject::removeConnector(kProbeBit);
    auto first = CServiceModule::connectorFor(kProbeBit);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(first, made[0]);
    EXPECT_EQ(CServiceModule::connectorFor(kProbeBit), first);
    EXPECT_EQ(CWrapperObject::installedConnector(kProbeBit), first);
    {
        platform::InstanceOwner next;
        EXPECT_FALSE(CServiceModule::installed(kProbeBit));
        EXPECT_FALSE(CServiceModule::connectorFor(kProbeBit));
        CServiceModule::install(module);
        auto second = CServiceModule::connectorFor(kProbeBit);
        EXPECT_NE(second, first);
        EXPECT_EQ(made.size(), 2u);
    }
    EXPECT_EQ(CServiceModule::connectorFor(kProbeBit), first);
}

}  // namespace
}  // namespace quilltest
