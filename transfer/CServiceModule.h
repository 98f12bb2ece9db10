#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFileObject;
class CHostObject;
class CServiceScreens;
class CTaskObject;
class CWrapperObject;

// One queued record of a transfer request, as the task centre hands it to
// the module of the request's service.
struct CServiceTaskRequest {
    std::shared_ptr<CFileObject> record;
    uint64_t mode = 0;
    bool download = false;
    std::shared_ptr<CHostObject> host;
    // Where a download goes; where an upload goes on the service.
    std::optional<std::string> localPath;
    std::optional<std::string> remotePath;

    // The remote folder of the transfer: a listed record's own folder for a
    // download, the request's remote folder for an upload.
    std::optional<std::string> remoteFolder() const;
};

// Everything that makes one service (FTP, Dropbox, ...) part of the
// application, in one place: its mode bit and the directions it transfers,
// its task factory, its connector and, for a cloud service, its screen half
// (the classes its task files and records are stored as are in the tables of
// their layers, see TaskArchiveClasses.h). The task half is defined beside
// the service's task class; the connector's layer completes it, and the
// screens' layer adds the screen half. The application's owner installs one
// module per service in its group of service modules, before any task file
// is read or any task starts (a test's owner is filled by its suite);
// the task centre asks the installed module of a request's service for its
// tasks, the screens ask the installed modules for their rows.
class CServiceModule {
public:
    using TaskFactory = std::function<std::shared_ptr<CTaskObject>(const CServiceTaskRequest& request)>;
    // Sets a download's remote side (and, where the service names the file
    // itself, its local name) from the service's own record; false when the
    // record is not one of the service's, so that it makes no task.
    using DownloadSourceFiller = std::function<bool(CTaskObject& task, const std::shared_ptr<CFileObject>& record)>;

    uint64_t serviceBit = 0;
    // The directions (CTaskObject::kModeUpload, kModeDownload) in which a
    // request of queued records becomes tasks.
    uint64_t directionBits = 0;
    // Several records of one request become one chained task when the
    // single-connection setting is on.
    bool chainsTransfers = false;
    // A new task of the service with its remote side set from the request;
    // empty when the record makes no task.
    TaskFactory makeTask;
    DownloadSourceFiller fillDownloadSource;
    // Removes what the service keeps beside an upload task that leaves its
    // list unrun (Box: its temporary upload copy).
    std::function<void(CTaskObject& task)> uploadRemoved;
    // The connector the service's tasks hand themselves to.
    std::function<std::shared_ptr<CWrapperObject>()> connector;
    // What the screens show of a cloud service and how they reach it (its
    // rows, sign-in, settings row, launch step): defined and filled by the
    // screens' layer (shell/CServiceScreens.h), never looked into here.
    // Empty for a service the screens reach another way (the servers).
    std::shared_ptr<const CServiceScreens> screens;

    // The module completed by the connector's layer: the download source
    // (none: downloads need none) and the connector.
    CServiceModule completedWith(DownloadSourceFiller filler,
                                 std::function<std::shared_ptr<CWrapperObject>()> madeConnector) const;

    // The current owner's modules (declared by the application's owner).
    struct Table;

    // Makes the module the module of its service in the current owner
    // (replacing one installed before). Main thread.
    static void install(CServiceModule module);
    // The module installed for the service bit; empty when there is none.
    static std::shared_ptr<const CServiceModule> installed(uint64_t serviceBit);
    // Every installed module, in the order their services were first
    // installed (a replaced module keeps its service's place).
    static std::vector<std::shared_ptr<const CServiceModule>> installedModules();
    // The connector a task of the service hands itself to: the one installed
    // in the current owner for the bit, else the one the service's module
    // makes (installed then); empty when there is neither.
    static std::shared_ptr<CWrapperObject> connectorFor(uint64_t serviceBit);
};
