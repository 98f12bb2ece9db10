#include "StartUp.h"

#include "connectors/Dropbox/CDropboxWrapper.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "core/CFileObject.h"
#include "core/CDatabaseWrapper.h"
#include "core/CFileUtils.h"
#include "core/CHistoryObject.h"
#include "core/CHostObject.h"
#include "platform/services/Container.h"
#include "platform/services/HttpCall.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPConfig.h"
#include "transfer/CFTPSConfig.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CSFTPConfig.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CStoreConversion.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskArchiveClasses.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag is set from a signal handler");

// Only sets the flag: the main loop, which polls it, does the rest.
extern "C" void onInterrupt(int) { interrupted.store(true); }

void installInterruptHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void postExitNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.postNotificationName(CSFTPConfig::kExitNotificationName);
    center.postNotificationName(CFTPSConfig::kExitNotificationName);
}

void registerStoredRecordClasses() {
    CFileObject::registerArchiveClass();
    CHostObject::registerArchiveClass();
    CHistoryObject::registerArchiveClass();
    // Every task class with the server records a task file carries.
    registerTaskArchiveClasses();
}

}  // namespace

std::optional<std::string> StartUp::containerArgument(int argc, char** argv) {
    const std::string option = "--container";
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == option && i + 1 < argc) return std::string(argv[i + 1]);
        if (argument.rfind(option + "=", 0) == 0) return argument.substr(option.size() + 1);
    }
    return std::nullopt;
}

bool StartUp::run(const std::optional<std::string>& container) {
    std::string root = platform::Container::defaultRoot(container);
    if (!platform::Container::setRoot(root)) {
        std::cerr << "quillmere: cannot use the container folder " << root << std::endl;
        return false;
    }
    registerStoredRecordClasses();
    // The stores of earlier releases become task, history and server files
    // before anything reads those files.
    CStoreConversion::upgradeToConfigureFiles();
    CDatabaseWrapper::upgradeHostConfToDocumentDir();
    // The failure hook saves the task lists before the process ends.
    CTaskCenter::installUncaughtFailureHook();
    installInterruptHandler();
    // The connectors the application keeps; a task hands itself to the
    // connector of its service, so they exist before any task starts.
    CFTPWrapper::shareFTPWrapper();
    CFTPSWrapper::shareFTPSWrapper();
    CSFTPWrapper::shareSFTPWrapper();
    CDropboxWrapper::shareDropBox();
    CSkyDriveWrapper::shareSkyDrive();
    CWebsiteDownloadWrapper::sharedWebDownloader();

    // First-start work: the saved tasks come back (running ones as failed)
    // and the waiting ones start.
    auto center = CTaskCenter::sharedTaskCenter();
    if (center->uploadArray().empty() && center->downloadArray().empty()) center->loadTaskArrayFromCfgFiles();
    return true;
}

bool StartUp::interruptRequested() { return interrupted.load(); }

void StartUp::enterBackground() {
    auto center = CTaskCenter::sharedTaskCenter();
    center->saveTaskArrayToCfgFile();
    center->cleanupTempFiles();
}

void StartUp::backgroundTimeExpired() {
    postExitNotifications();
    platform::NotificationCenter::defaultCenter().postNotificationName(kSambarExitNotificationName);
}

bool StartUp::finish() {
    auto center = CTaskCenter::sharedTaskCenter();
    center->stopStartingTasks();
    // Web service requests (cloud listings and transfers) end with the rest.
    platform::HttpCall::cancelAll();
    // Thumbnail threads stay for later requests; they end here with the rest.
    CFileObject::thumbnailPool().stop();
    postExitNotifications();
    // Plain FTP workers observe no notification; their transfers read this.
    CFTPConfig::requestQuit();
    auto& loop = platform::RunLoop::main();
    const bool ended =
        loop.runUntil([] { return platform::WorkerThread::liveCount() == 0; }, kWorkerEndSeconds);
    // The end reports the last workers posted: each saves its task's file.
    loop.runUntilIdle();
    if (!ended) {
        std::cerr << "quillmere: " << platform::WorkerThread::liveCount()
                  << " transfer worker(s) still running; leaving without them" << std::endl;
    }
    center->saveTaskArrayToCfgFile();
    CFileUtils::clearTmpDirectory();
    return ended;
}
