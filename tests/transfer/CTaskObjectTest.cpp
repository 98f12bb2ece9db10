#include "transfer/CTaskObject.h"

#include "HostTestSupport.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/TextUtils.h"
#include "support/TestContainer.h"
#include "transfer/ExportPool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using T = CTaskObject;

std::string join(const std::string& a, const std::string& b) { return platform::TextUtils::pathByAppendingComponent(a, b); }

void writeText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(platform::FileManager::writeAtomically(path, text)) << path;
}

// Makes a new file only when the name is free, as a careful process does.
bool createNew(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

std::string readText(const std::string& path) { return platform::FileManager::readTextFile(path).value_or("<missing>"); }

class CTaskObjectTest : public quilltest::TestContainer {
protected:
    // A new folder in Documents, where downloads land.
    std::string folderInDocuments(const std::string& prefix) {
        const std::string folder = join(documents(), prefix + "-" + std::to_string(++folders_));
        EXPECT_TRUE(platform::FileManager::createDirectory(folder));
        return folder;
    }
    int folders_ = 0;
    std::shared_ptr<CTaskObject> download(const std::string& name, const std::string& folder) {
        auto task = std::make_shared<CTaskObject>();
        task->setTaskMode(T::kModeDownload | T::kModeFTP);
        task->setLocalFileName(name);
        task->setLocalFilePath(folder);
        return task;
    }
    // A download whose cache file holds the text.
    std::shared_ptr<CTaskObject> downloaded(const std::string& name, const std::string& folder, const std::string& text) {
        auto task = download(name, folder);
        writeText(task->stringTaskCachePath(), text);
        return task;
    }
};

// ---- states --------------------------------------------------------------

enum class Op { start, cancel, resume, reload, finished, failed, canceled };

bool apply(CTaskObject& task, Op op) {
    switch (op) {
    case Op::start: return task.startTask();
    case Op::cancel: return task.cancelTask();
    case Op::resume: return task.resumeTask();
    case Op::reload: return task.reloadTask();
    case Op::finished: task.didFinished(); return true;
    case Op::failed: task.didFailed(); return true;
    case Op::canceled: task.didCanceled(); return true;
    }
    return false;
}

const char* opName(Op op) {
    static const char* names[] = {"startTask", "cancelTask", "resumeTask", "reloadTask",
                                  "didFinished", "didFailed", "didCanceled"};
    return names[static_cast<int>(op)];
}

constexpr uint64_t W = T::kStatuWaiting, R = T::kStatuRunning, C = T::kStatuCancelRequested, F = T::kStatuFailed,
                   S = T::kStatuStopped, D = T::kStatuFinished;
constexpr uint64_t RL = T::kModeReload, RS = T::kModeResume;

struct TransitionCase {
    uint64_t from;
    Op op;
    bool answer;
    uint64_t to;
    uint64_t modeBits;  // reload/resume bits afterwards; the task starts with the reload bit
};

// Every operation from every state the words reach (and the stuck state an
// older build could leave in a task file).
const TransitionCase kTransitions[] = {
    // waiting
    {W, Op::start, true, R, RL},          {W, Op::cancel, false, W, RL},
    {W, Op::resume, false, W, RL},        {W, Op::reload, false, W, RL},
    {W, Op::finished, true, D, 0},        {W, Op::failed, true, W | F | S, 0},
    {W, Op::canceled, true, W | S, 0},
    // running
    {R, Op::start, false, R, RL},         {R, Op::cancel, true, R | C, RL},
    {R, Op::resume, false, R, RL},        {R, Op::reload, false, R, RL},
    {R, Op::finished, true, D, 0},        {R, Op::failed, true, F | S, 0},
    {R, Op::canceled, true, S, 0},
    // cancel requested
    {R | C, Op::start, false, R | C, RL}, {R | C, Op::cancel, false, R | C, RL},
    {R | C, Op::resume, false, R | C, RL}, {R | C, Op::reload, false, R | C, RL},
    {R | C, Op::finished, true, D, 0},    {R | C, Op::failed, true, F | S, 0},
    {R | C, Op::canceled, true, S, 0},
    // finished
    {D, Op::start, false, D, RL},         {D, Op::cancel, false, D, RL},
    {D, Op::resume, false, D, RL},        {D, Op::reload, false, D, RL},
    {D, Op::finished, true, D, 0},        {D, Op::failed, true, D | F | S, 0},
    {D, Op::canceled, true, D | S, 0},
    // failed
    {F | S, Op::start, false, F | S, RL}, {F | S, Op::cancel, false, F | S, RL},
    {F | S, Op::resume, true, W, RL | RS}, {F | S, Op::reload, true, W, RL},
    {F | S, Op::finished, true, D, 0},    {F | S, Op::failed, true, F | S, 0},
    {F | S, Op::canceled, true, F | S, 0},
    // stopped
    {S, Op::start, false, S, RL},         {S, Op::cancel, false, S, RL},
    {S, Op::resume, true, W, RL | RS},    {S, Op::reload, true, W, RL},
    {S, Op::finished, true, D, 0},        {S, Op::failed, true, F | S, 0},
    {S, Op::canceled, true, S, 0},
    // failed with a cancel still marked (written by an older build)
    {C | F | S, Op::start, false, C | F | S, RL},  {C | F | S, Op::cancel, false, C | F | S, RL},
    {C | F | S, Op::resume, false, C | F | S, RL}, {C | F | S, Op::reload, false, C | F | S, RL},
    {C | F | S, Op::finished, true, D, 0},         {C | F | S, Op::failed, true, F | S, 0},
    {C | F | S, Op::canceled, true, F | S, 0},
};

TEST_F(CTaskObjectTest, TransitionTableFromEveryState) {
    for (const auto& c : kTransitions) {
        SCOPED_TRACE(std::string(opName(c.op)) + " from status " + std::to_string(c.from));
        CTaskObject task;
        task.setTaskMode(T::kModeDownload | T::kModeFTP | T::kModeReload);
        task.setTaskStatu(c.from);
        EXPECT_EQ(apply(task, c.op), c.answer);
        EXPECT_EQ(task.taskStatu(), c.to);
        EXPECT_EQ(task.taskMode() & (RL | RS), c.modeBits);
        EXPECT_EQ(task.taskMode() & ~(RL | RS), T::kModeDownload | T::kModeFTP);
    }
}

TEST_F(CTaskObjectTest, TaskWithoutDirectionCannotMove) {
    for (uint64_t from : {W, R, F | S, S}) {
        for (Op op : {Op::start, Op::cancel, Op::resume, Op::reload}) {
            SCOPED_TRACE(std::string(opName(op)) + " from status " + std::to_string(from));
            CTaskObject task;
            task.setTaskMode(T::kModeFTP);
            task.setTaskStatu(from);
            EXPECT_FALSE(apply(task, op));
            EXPECT_EQ(task.taskStatu(), from);
        }
    }
}

TEST_F(CTaskObjectTest, NewTaskWaitsWithAGuidAndStartsOnceItHasADirection) {
    CTaskObject task;
    EXPECT_EQ(task.taskStatu(), W);
    ASSERT_TRUE(task.taskGUUID());
    EXPECT_TRUE(T::isValidTaskGUUID(*task.taskGUUID()));
    EXPECT_FALSE(task.startTask());
    task.addTaskMode(T::kModeUpload);
    EXPECT_TRUE(task.startTask());
    EXPECT_TRUE(task.cancelTask());
    EXPECT_FALSE(task.cancelTask());
}

TEST_F(CTaskObjectTest, ReloadDropsTheCacheOfADownloadOnly) {
    auto down = downloaded("a.bin", documents(), "partial");
    std::string downCache = down->stringTaskCachePath();
    down->setTaskStatu(S);
    EXPECT_TRUE(down->reloadTask());
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(downCache));

    // A refused reload keeps the partial download.
    auto running = downloaded("b.bin", documents(), "partial");
    running->setTaskStatu(R);
    EXPECT_FALSE(running->reloadTask());
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(running->stringTaskCachePath()));

    CTaskObject up;
    up.setTaskMode(T::kModeUpload | T::kModeFTP);
    writeText(up.stringTaskCachePath(), "not ours to delete");
    up.setTaskStatu(F | S);
    EXPECT_TRUE(up.reloadTask());
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(up.stringTaskCachePath()));
}

// The main thread's cancel request against the worker's ending transition:
// neither may lose the other's bits, and a failure never leaves the task
// stuck with its cancel bit.
TEST_F(CTaskObjectTest, CancelRacingTheEndingTransition) {
    struct Race {
        Op end;
        uint64_t expected;
        bool resumable;
    };
    const Race races[] = {{Op::failed, F | S, true}, {Op::canceled, S, true}, {Op::finished, D, false}};
    for (const auto& race : races) {
        SCOPED_TRACE(opName(race.end));
        for (int round = 0; round < 300; ++round) {
            auto task = std::make_shared<CTaskObject>();
            task->setTaskMode(T::kModeDownload | T::kModeSFTP | T::kModeResume);
            ASSERT_TRUE(task->startTask());
            std::atomic<bool> go{false};
            std::thread worker([&] {
                while (!go.load()) {
                }
                apply(*task, race.end);
            });
            go.store(true);
            task->cancelTask();
            worker.join();
            ASSERT_EQ(task->taskStatu(), race.expected) << "round " << round;
            ASSERT_FALSE(task->checkTaskMode(RL | RS));
            ASSERT_EQ(task->resumeTask(), race.resumable);
        }
    }
}

// ---- archive -------------------------------------------------------------

TEST_F(CTaskObjectTest, ArchiveRoundTripKeepsTheStoredFields) {
    CTaskObject task;
    task.setTaskMode(T::kModeDownload | T::kModeFTP | T::kModeResume);
    task.setTaskStatu(F | S);
    task.setErrorCode(501);
    task.setStartTime(platform::Date(1700000000));
    task.setFinishTime(platform::Date(1700000100.5));
    task.setTaskProgress(0.25);
    task.setTotalSize(uint64_t(5) << 33);
    task.setCurrentSize(1234);
    task.setLocalFileName("report.pdf");
    task.setLocalFilePath(join(documents(), "sub"));
    task.setHasUploadTempFile(true);
    ASSERT_TRUE(task.coverSaveToFile());

    auto back = T::taskObjectWithFile(join(T::taskCfgFolderPath(), *task.taskGUUID()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->taskGUUID(), task.taskGUUID());
    EXPECT_EQ(back->taskMode(), task.taskMode());
    EXPECT_EQ(back->taskStatu(), F | S);
    EXPECT_EQ(back->errorCode(), 501u);
    EXPECT_EQ(back->startTime(), task.startTime());
    EXPECT_EQ(back->finishTime(), task.finishTime());
    EXPECT_EQ(back->taskProgress(), 0.25);
    EXPECT_EQ(back->totalSize(), uint64_t(5) << 33);
    EXPECT_EQ(back->currentSize(), 0u);
    EXPECT_EQ(back->localFileName(), "report.pdf");
    EXPECT_EQ(back->localFilePath(), join(documents(), "sub"));
    EXPECT_TRUE(back->hasUploadTempFile());
}

// An archive under the task's class name with only the keys a test chooses,
// as older writers and hostile files make them.
std::shared_ptr<CTaskObject> readPartial(const std::string& className, std::function<void(platform::KeyedArchiver&)> write) {
    hosttest::RawRecord partial(className, std::move(write));
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(partial);
    if (!bytes) return nullptr;
    return std::dynamic_pointer_cast<CTaskObject>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, T::archiveAllowList()));
}

TEST_F(CTaskObjectTest, AbsentKeysReadAsDefaults) {
    auto task = readPartial(T::kArchiveClassName, [](platform::KeyedArchiver&) {});
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->taskGUUID());  // no new GUID on reading
    EXPECT_EQ(task->taskMode(), 0u);
    EXPECT_EQ(task->taskStatu(), W);
    EXPECT_EQ(task->errorCode(), 0u);
    EXPECT_FALSE(task->startTime());
    EXPECT_FALSE(task->taskProgress());
    EXPECT_EQ(task->totalSize(), 0u);
    EXPECT_FALSE(task->localFileName());
    EXPECT_FALSE(task->localFilePath());
    EXPECT_FALSE(task->hasUploadTempFile());
    EXPECT_TRUE(task->deleteSavedFile());
}

TEST_F(CTaskObjectTest, ZeroSizeAndEmptyFolderAreNotWritten) {
    CTaskObject task;
    task.setLocalFilePath("");
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(task);
    ASSERT_TRUE(bytes);
    std::string text(bytes->begin(), bytes->end());
    EXPECT_EQ(text.find("kTaskTotalSize"), std::string::npos);
    EXPECT_EQ(text.find("kTaskFilePath"), std::string::npos);
    EXPECT_EQ(text.find("kStartTime"), std::string::npos);
    EXPECT_NE(text.find("ktaskGUUID"), std::string::npos);
}

// The GUID and the name read from a file become paths.
TEST_F(CTaskObjectTest, HostileGuidAndNameFromAFileAreRefused) {
    for (std::string guid : {"../../Documents/victim", "/etc/passwd", "", "not-a-guid",
                             "12345678-1234-1234-1234-1234567890ab/..", "12345678-1234-1234-1234-1234567890abc"}) {
        SCOPED_TRACE(guid);
        auto task = readPartial(T::kArchiveClassName, [&](platform::KeyedArchiver& coder) {
            coder.encodeString("ktaskGUUID", guid);
            coder.encodeString("kTaskFileName", "../../escape.txt");
        });
        ASSERT_TRUE(task);
        EXPECT_FALSE(task->taskGUUID());
        EXPECT_EQ(task->localFileName(), "escape.txt");
    }
    auto good = readPartial(T::kArchiveClassName, [](platform::KeyedArchiver& coder) {
        coder.encodeString("ktaskGUUID", "0a1b2c3d-4e5f-6789-ABCD-ef0123456789");
    });
    ASSERT_TRUE(good);
    EXPECT_EQ(good->taskGUUID(), "0a1b2c3d-4e5f-6789-ABCD-ef0123456789");
}

TEST_F(CTaskObjectTest, TaskFileOfAnotherClassIsNotATask) {
    EXPECT_FALSE(readPartial("CFileObject", [](platform::KeyedArchiver&) {}));
    EXPECT_FALSE(readPartial("NotAClassAtAll", [](platform::KeyedArchiver&) {}));
    EXPECT_FALSE(T::taskObjectWithFile(join(caches(), "missing")));
}

TEST_F(CTaskObjectTest, SaveAndDeleteTheTaskFile) {
    CTaskObject task;
    EXPECT_FALSE(task.deleteSavedFile());  // never saved
    task.setTaskGUUID(std::nullopt);
    EXPECT_TRUE(task.deleteSavedFile());
    ASSERT_TRUE(task.coverSaveToFile());
    ASSERT_TRUE(task.taskGUUID());
    std::string file = join(join(caches(), "task_cfg_files"), *task.taskGUUID());
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(file));
    task.setErrorCode(7);
    ASSERT_TRUE(task.coverSaveToFile());  // replaces the older file
    EXPECT_EQ(T::taskObjectWithFile(file)->errorCode(), 7u);
    EXPECT_TRUE(task.deleteSavedFile());
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(file));
}

// ---- the finished download -------------------------------------------------

TEST_F(CTaskObjectTest, ClashesAreNumberedBeforeTheExtension) {
    struct Case {
        std::string name;
        std::vector<std::string> existing;
        std::string stored;
    };
    const Case cases[] = {
        {"report.pdf", {}, "report.pdf"},
        {"report.pdf", {"report.pdf", "report 2.pdf"}, "report 3.pdf"},
        {"report.pdf", {"report.pdf", "report 3.pdf"}, "report 2.pdf"},
        {"notes", {"notes"}, "notes 2"},
        {"a.tar.gz", {"a.tar.gz"}, "a.tar 2.gz"},
        {".profile", {".profile"}, ".profile 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = folderInDocuments("target");
        for (const auto& e : c.existing) writeText(join(folder, e), "old " + e);
        auto task = downloaded(c.name, folder, "new");
        ASSERT_TRUE(task->moveCacheToTargetPath());
        EXPECT_EQ(task->localFileName(), c.stored);
        EXPECT_EQ(readText(join(folder, c.stored)), "new");
        for (const auto& e : c.existing) EXPECT_EQ(readText(join(folder, e)), "old " + e);
        EXPECT_FALSE(platform::FileManager::fileExistsAtPath(join(T::localCachesFolderPath(), *task->taskGUUID())));
        quilltest::removeTree(folder);
    }
}

// An upload's name is its source's path below its folder (a file of a marked
// folder): kept whole, stored whole, and a path only when it stays inside.
TEST_F(CTaskObjectTest, AnUploadNameIsAPathBelowItsFolderOnlyWhenItStaysInside) {
    using Parts = std::optional<std::vector<std::string>>;
    struct Case {
        std::string name;
        Parts parts;        // as a name sent to a server
        bool localPath;     // a local source path below the folder
    };
    const Case cases[] = {
        {"F/sub/b.txt", Parts({"F", "sub", "b.txt"}), true},
        {"a.txt", Parts({"a.txt"}), true},
        {"...", Parts({"..."}), true},
        {"F/a\\b", Parts({"F", "a\\b"}), true},
        {"../x", std::nullopt, false},
        {"F/../../x", std::nullopt, false},
        {"F/./b", std::nullopt, false},
        {"/etc/passwd", std::nullopt, false},
        {"F//b", std::nullopt, false},
        {"F/", std::nullopt, false},
        {"", std::nullopt, false},
        // A local file may be named so; a server name may not.
        {"F/a\tb", std::nullopt, true},
        {"F/a\x01" "b", std::nullopt, true},
        {"F/a\r\nb", std::nullopt, true},
        {"F/a\x7f" "b", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(T::relativePathParts(c.name), c.parts);
        auto task = std::make_shared<CTaskObject>();
        task->setTaskMode(T::kModeUpload | T::kModeFTP);
        task->setLocalFilePath("/docs");
        task->setLocalFileName(c.name);
        EXPECT_EQ(task->localFileName(), c.name) << "kept as given, so the task names its file";
        EXPECT_EQ(task->stringTaskFilePathWithName(),
                  c.localPath ? std::optional<std::string>("/docs/" + c.name) : std::nullopt);
    }
    auto up = std::make_shared<CTaskObject>();
    up->setTaskMode(T::kModeUpload | T::kModeFTP);
    up->setLocalFileName("F/sub/b.txt");
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(*up);
    ASSERT_TRUE(bytes);
    auto read = std::dynamic_pointer_cast<CTaskObject>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, T::archiveAllowList()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->localFileName(), "F/sub/b.txt");
}

// Names from a server listing never reach outside the chosen folder.
TEST_F(CTaskObjectTest, HostileListingNamesStayInsideTheTargetFolder) {
    struct Case {
        std::string name;
        std::optional<std::string> stored;  // absent: refused, the cache stays
    };
    const Case cases[] = {
        {"../../x", "x"},          {"a/b", "b"},      {"sub/", "sub"},   {"..", std::nullopt},
        {"", std::nullopt},        {".", std::nullopt}, {"/", std::nullopt}, {"a/..", std::nullopt},
        {std::string("evil\0/../../x", 13), std::nullopt}, {"..\\..\\win.txt", "..\\..\\win.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string outer = folderInDocuments("outer");
        std::string folder = join(join(outer, "in"), "target");
        ASSERT_TRUE(platform::FileManager::createDirectory(folder));
        auto task = downloaded(c.name, folder, "payload");
        std::string cache = task->stringTaskCachePath();
        EXPECT_EQ(task->localFileName(), c.stored);
        EXPECT_EQ(task->moveCacheToTargetPath(), c.stored.has_value());
        auto inside = platform::FileManager::contentsOfDirectory(folder);
        ASSERT_TRUE(inside);
        if (c.stored) {
            EXPECT_EQ(*inside, std::vector<std::string>{*c.stored});
        } else {
            EXPECT_TRUE(inside->empty());
            EXPECT_EQ(readText(cache), "payload");
        }
        // Nothing appeared anywhere else under the outer folder.
        auto all = platform::FileManager::subpathsOfDirectory(outer);
        ASSERT_TRUE(all);
        for (const auto& p : *all) EXPECT_EQ(p.rfind("in", 0), 0u) << p;
        EXPECT_EQ(all->size(), 2 + inside->size());
        quilltest::removeTree(outer);
    }
}

// Another process keeps making the numbered names while the move runs: the
// move takes a free one and replaces none of them.
TEST_F(CTaskObjectTest, MoveNeverReplacesANameMadeMeanwhile) {
    for (int round = 0; round < 20; ++round) {
        std::string folder = folderInDocuments("race");
        writeText(join(folder, "r.pdf"), "other");
        auto task = downloaded("r.pdf", folder, "mine");
        std::atomic<bool> stop{false};
        std::thread other([&] {
            for (int n = 2; n < 400 && !stop.load(); ++n) {
                std::string path = join(folder, "r " + std::to_string(n) + ".pdf");
                createNew(path, "other");  // may lose against the move
            }
        });
        bool moved = task->moveCacheToTargetPath();
        stop.store(true);
        other.join();
        ASSERT_TRUE(moved);
        auto names = platform::FileManager::contentsOfDirectory(folder, false);
        ASSERT_TRUE(names);
        int mine = 0;
        for (const auto& n : *names) {
            std::string text = readText(join(folder, n));
            if (text == "mine") {
                ++mine;
                EXPECT_EQ(task->localFileName(), n);
            }
        }
        EXPECT_EQ(mine, 1) << "round " << round;
        quilltest::removeTree(folder);
    }
}

TEST_F(CTaskObjectTest, MoveRefusesUploadsAndMissingCaches) {
    auto noCache = download("a.txt", documents());
    EXPECT_FALSE(noCache->moveCacheToTargetPath());

    CTaskObject up;
    up.setTaskMode(T::kModeUpload | T::kModeFTP);
    up.setLocalFileName("a.txt");
    up.setLocalFilePath(documents());
    writeText(up.stringTaskCachePath(), "x");
    EXPECT_FALSE(up.moveCacheToTargetPath());
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(up.stringTaskCachePath()));
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(join(documents(), "a.txt")));
}

TEST_F(CTaskObjectTest, FailedMoveKeepsTheCacheAndTheNewName) {
    // The clash is found, but the numbered name is too long for the file system.
    std::string name = std::string(251, 'n') + ".txt";
    ASSERT_TRUE(createNew(join(documents(), name), "old"));
    auto task = downloaded(name, documents(), "new");
    std::string cache = task->stringTaskCachePath();
    EXPECT_FALSE(task->moveCacheToTargetPath());
    EXPECT_EQ(readText(cache), "new");
    EXPECT_EQ(readText(join(documents(), name)), "old");
    EXPECT_EQ(task->localFileName(), std::string(251, 'n') + " 2.txt");
}

TEST_F(CTaskObjectTest, CleanupTempFileOnlyForAnUploadCopy) {
    struct Case {
        uint64_t direction;
        bool tempFlag;
        bool fileExists;
        bool inPool;
        bool answer;
        bool fileRemains;
    };
    const Case cases[] = {
        {T::kModeUpload, true, true, true, true, false},
        {T::kModeUpload, true, false, true, true, false},
        {T::kModeUpload, false, true, true, false, true},
        {T::kModeDownload, true, true, true, false, true},
        // A task file claiming a copy that is a user's own file.
        {T::kModeUpload, true, true, false, false, true},
    };
    const std::string pool = join(ExportPool::poolPath(), "export-1");
    ASSERT_TRUE(platform::FileManager::createDirectory(pool, true));
    for (const auto& c : cases) {
        CTaskObject task;
        task.setTaskMode(c.direction | T::kModeSFTP);
        task.setHasUploadTempFile(c.tempFlag);
        task.setLocalFileName("song.m4a");
        const std::string folder = c.inPool ? pool : documents();
        task.setLocalFilePath(folder);
        std::string path = join(folder, "song.m4a");
        if (c.fileExists) writeText(path, "x");
        EXPECT_EQ(task.cleanupTempFile(), c.answer);
        EXPECT_EQ(platform::FileManager::fileExistsAtPath(path), c.fileRemains);
        platform::FileManager::removeItem(path);
    }
}

TEST_F(CTaskObjectTest, PathsOfTheTask) {
    CTaskObject task;
    EXPECT_FALSE(task.stringTaskFilePathWithName());
    task.setLocalFilePath(documents() + "/");
    task.setLocalFileName("a.txt");
    EXPECT_EQ(task.stringTaskFilePathWithName(), documents() + "/a.txt");
    std::string cache = task.stringTaskCachePath();
    EXPECT_EQ(cache, join(join(caches(), "LocalCaches"), *task.taskGUUID()));
    EXPECT_TRUE(platform::FileManager::isDirectory(join(caches(), "LocalCaches")));
    writeText(cache, "x");
    task.cleanupCachesFile();
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(cache));
    task.cleanupCachesFile();  // nothing there: no harm
}

}  // namespace
