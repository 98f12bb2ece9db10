/*
 * Checks how FTP and FTPS tasks are archived when they are linked into a chain. The head's file
 * carries the later parts and their server records, so the tests save the head, read its file back
 * through `taskObjectWithFile` and compare the result with the objects in memory. They also fix
 * when a save counts as a change, that a chain linked into a loop is refused, and that a save
 * running beside a hand-over to another part still stores a whole chain. A task's file lies in
 * `taskCfgFolderPath` under its `taskGUUID`.
 */
#include "transfer/CFTPTask.h"

#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSTask.h"

#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using T = CTaskObject;

using CFTPTaskTest = quilltest::TestContainer;

// A chain of three files over one connection: the head's task file carries
// the two parts still to come, each with its own server, names and classes.
TEST_F(CFTPTaskTest, ThreePartChainTravelsWholeInTheHeadsFile) {
    struct Chain {
        const char* name;
        // Factories, so that each part is a fresh object of the protocol's own class while the
        // loop below handles both through the base pointer.
        std::function<std::shared_ptr<CFTPTask>()> make;
        std::function<std::shared_ptr<CFTPHost>()> host;
        uint64_t service;
    };
    const Chain chains[] = {
        {"FTP", [] { return std::make_shared<CFTPTask>(); }, [] { return std::make_shared<CFTPHost>(); }, T::kModeFTP},
        {"FTPS", [] { return std::make_shared<CFTPSTask>(); }, [] { return std::make_shared<CFTPSHost>(); },
         T::kModeFTPS},
    };
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.name);
        // In memory the three parts share one record; after reading, each part is checked for a
        // record with the same address, port and class.
        auto host = chain.host();
        host->setHostAddress("files.example");
        host->setHostPort(2121);
        std::vector<std::shared_ptr<CFTPTask>> parts;
        for (int i = 0; i < 3; ++i) {
            auto part = chain.make();
            // The mode combines three flags: the direction, the service and the membership of a
            // chain.
            part->setTaskMode(T::kModeDownload | chain.service | T::kModeChainPart);
            part->setHostObject(host);
            part->setRemoteFileName("file" + std::to_string(i) + ".txt");
            part->setRemoteFilePath("/pub/" + std::to_string(i));
            part->setLocalFileName("file" + std::to_string(i) + ".txt");
            part->setLocalFilePath(documents());
            // Sizes run 100, 101, 102 and the resume offsets are 40, 0, 0, so parts that came back
            // in the wrong order or with another's values would show.
            part->setTotalSize(100 + i);
            part->setResumeOffsetSize(i == 0 ? 40 : 0);
            // `parts.back()` is still the previous part here, because the new one is pushed only
            // afterwards: at i = 1 this links part 0 to part 1.
            if (i > 0) parts.back()->setNextTask(part);
            parts.push_back(part);
        }
        // Only the head is saved. Whatever the reading below finds of parts 1 and 2 must have come
        // from this one file.
        ASSERT_TRUE(parts[0]->coverSaveToFile());

        auto back = T::taskObjectWithFile(
            platform::TextUtils::pathByAppendingComponent(T::taskCfgFolderPath(), *parts[0]->taskGUUID()));
        auto head = std::dynamic_pointer_cast<CFTPTask>(back);
        ASSERT_TRUE(head);
        std::shared_ptr<CFTPTask> part = head;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(part);
            // The cast above also accepts an FTPS task, so it cannot tell the two classes apart;
            // comparing the archive names can, for each part.
            EXPECT_EQ(part->archiveClassName(), parts[i]->archiveClassName());
            EXPECT_EQ(part->taskGUUID(), parts[i]->taskGUUID());
            EXPECT_TRUE(part->isHasSubTask());
            // Each part belongs to the chain, but only the third, which has no next task, counts
            // as the last.
            EXPECT_EQ(part->isLaskSubTask(), i == 2);
            EXPECT_EQ(part->stringRemoteFilePathWithName(), "/pub/" + std::to_string(i) + "/file" + std::to_string(i) + ".txt");
            EXPECT_EQ(part->totalSize(), uint64_t(100 + i));
            EXPECT_EQ(part->resumeOffsetSize(), i == 0 ? 40u : 0u);
            ASSERT_TRUE(part->hostObject());
            EXPECT_EQ(part->hostObject()->hostAddress(), "files.example");
            EXPECT_EQ(part->hostObject()->hostPort(), 2121u);
            EXPECT_EQ(part->hostObject()->archiveClassName(), host->archiveClassName());
            part = part->nextTask();
        }
        EXPECT_FALSE(part);
        // The parts to come travel inside the head: they have no files of their own.
        EXPECT_FALSE(platform::FileManager::fileExistsAtPath(
            platform::TextUtils::pathByAppendingComponent(T::taskCfgFolderPath(), *parts[1]->taskGUUID())));
    }
}

// `ftpsHostObject` gives the task's record only if it is of the FTPS class: without a record and
// with a plain FTP record the result is null, so callers have to check it.
TEST_F(CFTPTaskTest, AnFTPSTaskSeesItsServerAsAnFTPSRecord) {
    CFTPSTask task;
    EXPECT_FALSE(task.ftpsHostObject());
    task.setHostObject(std::make_shared<CFTPHost>());
    EXPECT_FALSE(task.ftpsHostObject());
    task.setHostObject(std::make_shared<CFTPSHost>());
    EXPECT_TRUE(task.ftpsHostObject());
}

// A save with nothing changed leaves the head's file alone; a change to a
// later part, or to a server record held in place, writes it again.
TEST_F(CFTPTaskTest, ChangesInsideTheChainRewriteTheHeadsFile) {
    struct Case {
        const char* what;
        // The objects are made anew for each case, so a change receives them as arguments and
        // cannot keep them.
        std::function<void(CFTPTask& head, CFTPTask& tail, CFTPHost& tailHost)> change;
        bool rewritten;
    };
    // The second case calls a setter with the value already held and still expects no write: what
    // counts is the content, not that a setter ran. The server case changes the record without
    // touching the task that holds it, so the comparison has to reach into the record too.
    const Case cases[] = {
        {"nothing", [](CFTPTask&, CFTPTask&, CFTPHost&) {}, false},
        {"a part set to the value it has",
         [](CFTPTask&, CFTPTask& tail, CFTPHost&) { tail.setTotalSize(tail.totalSize()); }, false},
        {"the last part's remote name",
         [](CFTPTask&, CFTPTask& tail, CFTPHost&) { tail.setRemoteFileName(std::string("renamed.txt")); }, true},
        {"the last part's state", [](CFTPTask&, CFTPTask& tail, CFTPHost&) { tail.didFailed(); }, true},
        {"the last part's server, in place",
         [](CFTPTask&, CFTPTask&, CFTPHost& host) { host.setHostPort(2222); }, true},
        {"the head's progress", [](CFTPTask& head, CFTPTask&, CFTPHost&) { head.setTaskProgress(0.5); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto head = std::make_shared<CFTPTask>();
        auto tail = std::make_shared<CFTPTask>();
        auto tailHost = std::make_shared<CFTPHost>();
        for (const auto& part : {head, tail}) {
            part->setTaskMode(T::kModeDownload | T::kModeFTP | T::kModeChainPart);
            part->setRemoteFileName(std::string("file.txt"));
            part->setTotalSize(10);
        }
        head->setHostObject(std::make_shared<CFTPHost>());
        tail->setHostObject(tailHost);
        head->setNextTask(tail);
        // The baseline: the first save writes and the next finds nothing to do. Without the second
        // check, a later `kWritten` could not be put down to the change.
        ASSERT_EQ(head->saveToFileIfChanged(), T::SaveOutcome::kWritten);
        ASSERT_EQ(head->saveToFileIfChanged(), T::SaveOutcome::kUnchanged);
        c.change(*head, *tail, *tailHost);
        EXPECT_EQ(head->saveToFileIfChanged(),
                  c.rewritten ? T::SaveOutcome::kWritten : T::SaveOutcome::kUnchanged);
        // The file is read in both kinds of case. Written or left alone, it must agree with the
        // objects in memory.
        auto read = std::dynamic_pointer_cast<CFTPTask>(
            T::taskObjectWithFile(T::taskCfgFolderPath() + "/" + *head->taskGUUID()));
        ASSERT_TRUE(read && read->nextTask() && read->nextTask()->hostObject());
        EXPECT_EQ(read->nextTask()->remoteFileName(), tail->remoteFileName());
        EXPECT_EQ(read->nextTask()->taskStatu(), tail->taskStatu());
        EXPECT_EQ(read->nextTask()->hostObject()->hostPort(), tailHost->hostPort());
        EXPECT_EQ(read->taskProgress(), head->taskProgress());
        EXPECT_EQ(read->saveToFileIfChanged(), T::SaveOutcome::kUnchanged) << "what was read counts as saved";
    }
}

// Here a leads to b and b back to a, so following the next tasks would never end. The save has to
// notice this and return false.
TEST_F(CFTPTaskTest, ALoopingChainIsNotWritten) {
    auto a = std::make_shared<CFTPTask>();
    auto b = std::make_shared<CFTPTask>();
    a->setNextTask(b);
    b->setNextTask(a);
    EXPECT_FALSE(a->coverSaveToFile());
    b->setNextTask(nullptr);  // break the loop so both can be freed
    // The refusal leaves nothing behind: once the loop is open, the same task saves normally.
    EXPECT_TRUE(a->coverSaveToFile());
}

}  // namespace

namespace {

// The hand-over to a chain's next part changes many fields of the head while
// a save on another thread may archive it (the first part's start, the way
// out): every file written holds the chain before or after a hand-over, the
// part's local and remote names together with the part after it, never half
// of one and half of the other.
TEST_F(CFTPTaskTest, AFileNeverHoldsHalfAHandOver) {
    // All the names derive from one word: "b" gives the local and remote name "b" and the remote
    // path "/incoming/b". A file with fields from two parts therefore gives itself away.
    auto makePart = [&](const std::string& name) {
        auto part = std::make_shared<CFTPTask>();
        part->setTaskMode(T::kModeUpload | T::kModeFTP | T::kModeChainPart);
        part->setLocalFileName(name);
        part->setLocalFilePath(documents());
        part->setRemoteFileName(name);
        part->setRemoteFilePath("/incoming/" + name);
        return part;
    };
    // Two parts to hand over to in turn, each followed by its own next part.
    auto a = makePart("a");
    a->setNextTask(makePart("a-next"));
    auto b = makePart("b");
    b->setNextTask(makePart("b-next"));
    // The head starts with the names and next part that a hand-over from `a` gives it, so a save
    // before the worker's first round passes the same check.
    auto head = makePart("a");
    head->setNextTask(a->nextTask());
    // Worked out before the worker starts, so the GUUID is not read while a hand-over runs. The
    // loop below relies on the head keeping it.
    const std::string file = platform::TextUtils::pathByAppendingComponent(T::taskCfgFolderPath(), *head->taskGUUID());

    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done.load()) {
            head->takeOverPart(*b);
            head->takeOverPart(*a);
            std::this_thread::yield();
        }
    });
    for (int saves = 0; saves < 1000; ++saves) {
        // The outcome is not checked: if the chain equals the one last saved nothing is written,
        // and the file must be consistent all the same. Saving and reading happen on this thread
        // in turn, so a read never meets a write in progress.
        head->saveToFileIfChanged(T::Flush::none);
        auto back = std::dynamic_pointer_cast<CFTPTask>(T::taskObjectWithFile(file));
        ASSERT_TRUE(back);
        const std::string name = back->localFileName().value_or("");
        // For "b" the file must also hold the remote name "b", the path "/incoming/b" and a next
        // part called "b-next"; "b" followed by "a-next" would be half a hand-over.
        const bool consistent = back->remoteFileName() == name && back->remoteFilePath() == "/incoming/" + name &&
                                back->nextTask() && back->nextTask()->remoteFileName() == name + "-next";
        if (!consistent) {
            // `FAIL` returns from the test, and destroying a thread that has not been joined ends
            // the program, so the worker is stopped first.
            done.store(true);
            worker.join();
            FAIL() << "local " << name << ", remote " << back->remoteFileName().value_or("") << " in "
                   << back->remoteFilePath().value_or("") << ", next "
                   << (back->nextTask() ? back->nextTask()->remoteFileName().value_or("") : "none");
        }
    }
    done.store(true);
    worker.join();
}

}  // namespace
