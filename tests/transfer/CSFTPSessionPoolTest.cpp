// The session pool of the SFTP connector: transfers to one server and log-in
// share a logged-in session, and every way a kept session can go bad (the
// server ends it, stops, changes its host key; the log-in changes; a cancel
// in the middle of a request) leads to a fresh session or the failure a
// fresh session meets, never to a false success.
#include "SFTPTestSupport.h"

#include "core/NSStringExtension.h"
#include "platform/services/NotificationCenter.h"
#include "transfer/CSFTPKnownHosts.h"
#include "transfer/CSFTPProgressConfig.h"
#include "transfer/CSFTPSessionPool.h"
#include "transfer/CServiceModule.h"
#include "transfer/CTaskCenter.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>

namespace sftptest {
namespace {

using quilltest::SshdServer;

// ---- the pool alone, over socket pairs ----------------------------------------

class CSFTPSessionPoolUnitTest : public quilltest::TestContainer {
protected:
    // The sessions own one end of each socket pair and the test owns the other. The test's ends
    // stay open until here, so a test can still ask about a session that is long gone.
    void TearDown() override {
        for (int fd : peers) ::close(fd);
        quilltest::TestContainer::TearDown();
    }

    // A session of a socket alone; the other end stays with the test.
    std::unique_ptr<CSFTPSessionPool::Session> session(const std::string& hostKey = "AA ") {
        int fds[2];
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns the session.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        auto s = std::make_unique<CSFTPSessionPool::Session>();
        s->socket.reset(fds[0]);
        s->hostKeyHash = hostKey;
        // One peer is added for each session made, so peers[i] belongs to the i-th session of the
        // test and peers.back() to the newest.
        peers.push_back(fds[1]);
        return s;
    }
    // True when the pool closed the session whose peer this is.
    static bool closedAtTheOtherEnd(int peer) {
        char c;
        // MSG_DONTWAIT keeps the check from hanging on a session that is still open: with nothing
        // to read the call fails with EAGAIN, which counts as open. A return of 0 is the end of
        // the stream.
        const ssize_t got = ::recv(peer, &c, 1, MSG_DONTWAIT);
        // An end with unread bytes on it reads as a reset.
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    std::vector<int> peers;
};

TEST_F(CSFTPSessionPoolUnitTest, HandsOutOnlyAQuietSessionOfTheSameKeyAndHostKey) {
    struct Case {
        const char* what;
        const char* askedKey;
        std::optional<std::string> remembered;
        bool serverWrote;
        bool handedOut;
    };
    // Each row after the first changes one condition of the good case, so a failing row names the
    // check that broke.
    const Case cases[] = {
        {"same log-in, same host key, quiet", "k1", "AA ", false, true},
        {"another log-in", "k2", "AA ", false, false},
        {"the remembered host key changed", "k1", "BB ", false, false},
        {"no host key remembered any more", "k1", std::nullopt, false, false},
        {"the server sent something (its end)", "k1", "AA ", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new pool for each row, so a session left by one row (the "another log-in" one stays
        // kept) cannot alter the count of the next. The peers do pile up, hence peers.back().
        auto pool = CSFTPSessionPool::create();
        pool->keep("k1", session());
        const int peer = peers.back();
        if (c.serverWrote) {
            // The byte stays unread on the session's socket. An idle session has no request open,
            // so anything readable on it means it can't be used again.
            ASSERT_EQ(::send(peer, "x", 1, MSG_NOSIGNAL), 1);
        }
        // A session handed out belongs to the caller and leaves the idle count, so the good row
        // expects 0 idle although nothing was closed.
        auto taken = pool->take(c.askedKey, c.remembered);
        EXPECT_EQ(taken != nullptr, c.handedOut);
        const bool sameKey = std::string(c.askedKey) == "k1";
        // One passed over for what it is was closed; one of another log-in stays kept.
        EXPECT_EQ(pool->idleCount(), !c.handedOut && !sameKey ? 1u : 0u);
        // Asking with "k2" leaves the "k1" session idle and open. Asking with "k1" and failing a
        // check must close it, not merely pass it over.
        if (!c.handedOut && sameKey) {
            EXPECT_TRUE(closedAtTheOtherEnd(peer));
        }
    }
}

TEST_F(CSFTPSessionPoolUnitTest, KeepsAtMostItsCapacityClosingTheOldestFirst) {
    // The first limit is how many idle sessions may be kept, the second how many seconds each may
    // idle. The long time keeps expiry out of this test.
    CSFTPSessionPool::setLimits({2, 3600});
    auto pool = CSFTPSessionPool::create();
    pool->keep("k", session());
    pool->keep("k", session());
    pool->keep("k", session());
    // With room for two, the third keep pushes out the first session: peers[0] reads as closed,
    // while peers[1] and peers[2] are still kept.
    EXPECT_EQ(pool->idleCount(), 2u);
    EXPECT_TRUE(closedAtTheOtherEnd(peers[0]));
    EXPECT_FALSE(closedAtTheOtherEnd(peers[1]));
    // The newest is handed out first.
    auto taken = pool->take("k", std::string("AA "));
    ASSERT_TRUE(taken);
    // Destroying a taken session closes its socket and does not give it back to the pool. Which
    // peer then reads as closed shows which session was taken: peers[2], the newest.
    taken.reset();
    EXPECT_TRUE(closedAtTheOtherEnd(peers[2]));
    EXPECT_FALSE(closedAtTheOtherEnd(peers[1]));

    // The limits are static and also bind a pool that already exists. At capacity 0 the offered
    // session is closed at once, while the one kept earlier stays, so the count is still 1.
    CSFTPSessionPool::setLimits({0, 3600});
    pool->keep("k", session());
    EXPECT_EQ(pool->idleCount(), 1u);
    EXPECT_TRUE(closedAtTheOtherEnd(peers.back()));
}

TEST_F(CSFTPSessionPoolUnitTest, IdleSessionsCloseAfterTheirTimeOnTheLoopsClock) {
    // Switched before the first session is kept, so that its idle time is measured on the clock
    // the test moves by hand.
    platform::RunLoop::main().useDrivenClock();
    CSFTPSessionPool::setLimits({4, 10});
    auto pool = CSFTPSessionPool::create();
    pool->keep("k", session());
    platform::RunLoop::main().advanceBy(6);
    pool->keep("k", session());
    // The clock is at 11 now: the first session has idled 11 seconds, over the limit of 10, and
    // the second, kept at 6, only 5.
    platform::RunLoop::main().advanceBy(5);
    EXPECT_EQ(pool->idleCount(), 1u);
    EXPECT_TRUE(closedAtTheOtherEnd(peers[0]));
    EXPECT_FALSE(closedAtTheOtherEnd(peers[1]));
    // At 16 the second session has idled exactly 10 seconds, so reaching the limit is enough to
    // close it.
    platform::RunLoop::main().advanceBy(5);
    EXPECT_EQ(pool->idleCount(), 0u);
    EXPECT_TRUE(closedAtTheOtherEnd(peers[1]));
}

TEST_F(CSFTPSessionPoolUnitTest, TheExitNotificationClosesEveryIdleSession) {
    auto pool = CSFTPSessionPool::create();
    pool->keep("a", session());
    pool->keep("b", session());
    // The results are checked right after the post, without running the loop, so the pool has to
    // close its sessions while the notification is being delivered. Two log-in keys show that the
    // closing is not limited to one of them.
    platform::NotificationCenter::defaultCenter().postNotificationName(CSFTPConfig::kExitNotificationName);
    EXPECT_EQ(pool->idleCount(), 0u);
    EXPECT_TRUE(closedAtTheOtherEnd(peers[0]));
    EXPECT_TRUE(closedAtTheOtherEnd(peers[1]));
}

TEST_F(CSFTPSessionPoolUnitTest, EveryPartOfALogInMakesItsOwnKey) {
    // Builds a new host on each call, so the change made for one row can't leak into the next
    // comparison.
    auto base = [] {
        auto h = std::make_shared<CSFTPHost>();
        h->setHostAddress(std::string("server.example"));
        h->setHostPort(22);
        h->setUserName(std::string("ann"));
        h->setUserPassword(std::string("secret"));
        h->setLoginType(SFTPLoginType::Password);
        return h;
    };
    const std::string key = CSFTPSessionPool::loginKey(*base(), "10.0.0.1");
    // Two separately built hosts give the same key: it depends on the values of the log-in and not
    // on the host object.
    EXPECT_EQ(key, CSFTPSessionPool::loginKey(*base(), "10.0.0.1"));
    // The password takes part in the key but must not be readable in it.
    EXPECT_EQ(key.find("secret"), std::string::npos);
    const std::vector<std::pair<const char*, std::function<void(CSFTPHost&)>>> changes = {
        {"name", [](CSFTPHost& h) { h.setHostAddress(std::string("other.example")); }},
        {"port", [](CSFTPHost& h) { h.setHostPort(2222); }},
        {"user", [](CSFTPHost& h) { h.setUserName(std::string("bob")); }},
        {"password", [](CSFTPHost& h) { h.setUserPassword(std::string("secret2")); }},
        {"log-in type", [](CSFTPHost& h) { h.setLoginType(SFTPLoginType::PasswordOrInteractive); }},
    };
    for (const auto& [what, change] : changes) {
        auto h = base();
        change(*h);
        EXPECT_NE(CSFTPSessionPool::loginKey(*h, "10.0.0.1"), key) << what;
    }
    // The same host name at another address is another key, so a name that resolves elsewhere does
    // not get a session to the old machine.
    EXPECT_NE(CSFTPSessionPool::loginKey(*base(), "10.0.0.2"), key) << "address";

    // Keys: the same name with other bytes, or another pass phrase, is another log-in.
    auto keyed = base();
    keyed->setLoginType(SFTPLoginType::PrivateKey);
    keyed->setKeyfileName(std::string("id"));
    writeLocal(CSFTPHost::defaultKeyFileDirectory() + "/id", "first key");
    const std::string first = CSFTPSessionPool::loginKey(*keyed, "10.0.0.1");
    // Only the content of the file changes here, not its name, so loginKey has to read the file
    // again on each call for the keys to differ.
    writeLocal(CSFTPHost::defaultKeyFileDirectory() + "/id", "second key");
    EXPECT_NE(CSFTPSessionPool::loginKey(*keyed, "10.0.0.1"), first);
    const std::string second = CSFTPSessionPool::loginKey(*keyed, "10.0.0.1");
    keyed->setKeyfilePassphrase(std::string("phrase"));
    EXPECT_NE(CSFTPSessionPool::loginKey(*keyed, "10.0.0.1"), second);
}

// ---- transfers against sshd -----------------------------------------------------

class CSFTPSessionReuseTest : public SFTPTest {
protected:
    // The limits are static, so they are set anew for each test, after the base fixture is ready.
    void SetUp() override {
        SFTPTest::SetUp();
        // No idle pass within a test unless it sets its own.
        CSFTPSessionPool::setLimits({4, 3600});
    }

    std::shared_ptr<CSFTPTask> uploadTask(const std::shared_ptr<CSFTPHost>& host, const SshdServer& server,
                                          const std::string& name, const std::string& bytes) {
        // The local file must exist before the task runs. It goes up under the same name, so a
        // test can look for that name on the server.
        writeLocal(documents() + "/" + name, bytes);
        auto task = std::make_shared<CSFTPTask>();
        task->setHostObject(host);
        task->setTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeUpload);
        task->setRemoteFilePath(server.sftpPath());
        task->setRemoteFileName(name);
        task->setLocalFilePath(documents());
        task->setLocalFileName(name);
        return task;
    }

    // Runs the task's transfer on a worker thread with the connector's pool,
    // as the connector does for the task centre, and waits for its end
    // report ("finished", "failed", "canceled").
    std::string run(const std::shared_ptr<CSFTPTask>& task,
                    void (CSFTPWrapper::*routine)(const std::shared_ptr<CSFTPConfig>&) = &CSFTPWrapper::uploadThread) {
        // Held by the fixture, so a task outlives its run and its state can still be read
        // afterwards.
        tasks.push_back(task);
        task->setTaskStatu(CTaskObject::kStatuRunning);
        auto op = CSFTPConfig::create<CSFTPProgressConfig>();
        op->setSftpTask(task);
        op->setSftpWrapper(wrapper);
        // Each run takes the pool of the one wrapper of the fixture. That is how a later run finds
        // the session an earlier run left.
        op->setSessionPool(wrapper->sessionPool());
        // The address is part of a log-in key, so runs meant to share a session need the same one.
        op->setHostIPAddress("127.0.0.1");
        auto connector = wrapper;
        // The config and the wrapper are captured by value as shared pointers, so both live as
        // long as the worker needs them.
        auto thread = platform::WorkerThread::create(NSStringExtension::stringWithGUUID(),
                                                     [op, connector, routine] { ((*connector).*routine)(op); });
        // Set before the start, because a progress callback may reach for the task's thread to
        // cancel it as soon as the transfer runs.
        task->setTaskThread(thread);
        threads.push_back(thread);
        // Counted before the start: a quick transfer could report its end before a later count,
        // and the wait would then look for one more end that never comes.
        const size_t before = recorder->ends();
        EXPECT_TRUE(thread->start());
        EXPECT_TRUE(runUntil([&] { return recorder->ends() > before; }, 60));
        // The end report can arrive while the worker is still running. Waiting for the thread as
        // well keeps a caller from reading the idle count too early.
        EXPECT_TRUE(runUntil([&] { return !thread->isExecuting(); }, 30));
        // Searched from the newest event back, looking only at this task and skipping "started"
        // and "progress", so events of earlier runs are not taken for this one. Without an end
        // report the result is "none".
        for (auto it = recorder->events.rbegin(); it != recorder->events.rend(); ++it)
            if (it->task == task && it->kind != "progress" && it->kind != "started") return it->kind;
        return "none";
    }

    size_t idle() { return wrapper->sessionPool()->idleCount(); }

    std::vector<std::shared_ptr<CSFTPTask>> tasks;
};

TEST_F(CSFTPSessionReuseTest, UploadsToOneServerShareOneLogIn) {
    SshdServer server;
    QUILL_START_SERVER(server);
    auto host = hostFor(server);
    for (int i = 0; i < 5; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        // Size and seed differ for each file (1000 to 1004 bytes), so content mixed up between
        // uploads on the shared session would show.
        const std::string bytes = testBytes(1000 + static_cast<size_t>(i), static_cast<unsigned>(i));
        ASSERT_EQ(run(uploadTask(host, server, name, bytes)), "finished") << name;
        EXPECT_EQ(server.readFile(name), bytes);
        // Stays at 1 after each run: the session was taken out and put back, not joined by a
        // second one.
        EXPECT_EQ(idle(), 1u);
    }
    EXPECT_EQ(server.acceptedLogins(), 1u);
    // Each run reported as it did on a session of its own.
    EXPECT_EQ(recorder->count("started"), 5u);
    EXPECT_EQ(recorder->count("finished"), 5u);
}

TEST_F(CSFTPSessionReuseTest, ASessionTheServerEndedIsDroppedAndTheNextOneIsFresh) {
    SshdServer server;
    QUILL_START_SERVER(server);
    auto host = hostFor(server);
    ASSERT_EQ(run(uploadTask(host, server, "a.txt", "first")), "finished");
    // Without a kept session at this point, the second log-in below would prove nothing.
    ASSERT_EQ(idle(), 1u);
    server.killSessions();
    // Waits until the server's session processes are gone, otherwise the next upload could start
    // while the old session still answers.
    ASSERT_TRUE(runUntil([&] { return server.sessionProcesses() == 0; }, 10));
    ASSERT_EQ(run(uploadTask(host, server, "b.txt", "second")), "finished");
    EXPECT_EQ(server.readFile("b.txt"), "second");
    EXPECT_EQ(server.acceptedLogins(), 2u);
    EXPECT_EQ(idle(), 1u);
}

TEST_F(CSFTPSessionReuseTest, AServerThatStoppedFailsTheNextTaskAsAFreshSessionWould) {
    SshdServer server;
    QUILL_START_SERVER(server);
    auto host = hostFor(server);
    ASSERT_EQ(run(uploadTask(host, server, "a.txt", "first")), "finished");
    server.stop();
    auto task = uploadTask(host, server, "b.txt", "second");
    EXPECT_EQ(run(task), "failed");
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kUploadFailed);
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuFailed));
    // Neither the dead session nor the failed attempt leaves anything behind in the pool.
    EXPECT_EQ(idle(), 0u);
    // Back on the same port with the same keys: a fresh session again.
    ASSERT_TRUE(server.restart()) << server.error();
    ASSERT_EQ(run(uploadTask(host, server, "c.txt", "third")), "finished");
    EXPECT_EQ(server.readFile("c.txt"), "third");
    // The failed upload must not turn up later, even though the server is back and another upload
    // has gone through.
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("b.txt")));
}

TEST_F(CSFTPSessionReuseTest, AChangedHostKeyIsNeverReachedThroughAKeptSession) {
    SshdServer server;
    QUILL_START_SERVER(server);
    auto host = hostFor(server);
    ASSERT_EQ(run(uploadTask(host, server, "a.txt", "first")), "finished");
    ASSERT_EQ(idle(), 1u);

    // The remembered key of the server is another one now (as after a
    // change the user accepted): the kept session is not used, and a fresh
    // one meets the refused key.
    const std::string path = CSFTPWrapper::KnowhostFilePath();
    const std::string known = readLocal(path);
    const auto remembered = CSFTPKnownHosts(path).hashForHost(server.host(), static_cast<uint64_t>(server.port()));
    ASSERT_TRUE(remembered);
    std::string changed = known;
    // Swaps the first two characters of the remembered hash for "00", or for "11" if they already
    // are "00". The hash is therefore sure to differ, while the length and the rest of the file
    // stay as they were.
    changed.replace(changed.find(*remembered), 2, remembered->substr(0, 2) == "00" ? "11" : "00");
    writeLocal(path, changed);
    auto refused = uploadTask(host, server, "b.txt", "second");
    EXPECT_EQ(run(refused), "failed");
    EXPECT_EQ(idle(), 0u);
    // Still the log-in of a.txt: the refusal comes before the server accepts another one.
    EXPECT_EQ(server.acceptedLogins(), 1u);
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("b.txt")));

    // The server restarted under new host keys: refused too, never a success.
    writeLocal(path, known);
    // With the old file content back, a fresh session is accepted and kept. This gives the restart
    // below a kept session to go wrong with.
    ASSERT_EQ(run(uploadTask(host, server, "c.txt", "third")), "finished");
    ASSERT_EQ(idle(), 1u);
    ASSERT_TRUE(server.restart(true)) << server.error();
    EXPECT_EQ(run(uploadTask(host, server, "d.txt", "fourth")), "failed");
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("d.txt")));
    EXPECT_EQ(idle(), 0u);
}

TEST_F(CSFTPSessionReuseTest, AnotherPasswordNeverRidesOnAKeptSession) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_EQ(run(uploadTask(hostFor(server), server, "a.txt", "first")), "finished");
    ASSERT_EQ(idle(), 1u);
    // The same server, address and user; only the password differs. If the password were not part
    // of the key, this task would ride on the kept session and succeed.
    auto wrong = hostFor(server);
    wrong->setUserPassword(std::string("not-the-password"));
    EXPECT_EQ(run(uploadTask(wrong, server, "b.txt", "second")), "failed");
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("b.txt")));
    // The other log-in's session stays kept for it.
    EXPECT_EQ(idle(), 1u);
    EXPECT_EQ(server.acceptedLogins(), 1u);
}

TEST_F(CSFTPSessionReuseTest, ACancelOnAKeptSessionDropsItAndTheNextTaskStartsFresh) {
    SshdServer server;
    QUILL_START_SERVER(server);
    auto host = hostFor(server);
    ASSERT_EQ(run(uploadTask(host, server, "a.txt", "first")), "finished");
    ASSERT_EQ(idle(), 1u);
    // Much more than is kept in flight, so the cancel comes in the middle.
    auto big = uploadTask(host, server, "big.bin", testBytes(32 * 1024 * 1024, 5));
    // Cancels from within a progress report, so the transfer is known to be under way on the
    // session when the cancel comes.
    recorder->onProgress = [](const std::shared_ptr<CTaskObject>& t) {
        std::static_pointer_cast<CSFTPTask>(t)->taskThread()->cancel();
    };
    EXPECT_EQ(run(big), "canceled");
    // Cleared before the next upload, which would otherwise be canceled by the same callback.
    recorder->onProgress = nullptr;
    EXPECT_EQ(big->errorCode(), TaskErrorCode::kCanceled);
    // A session left in the middle of a request may still have replies on the way, so it must not
    // be handed to another task.
    EXPECT_EQ(idle(), 0u);
    ASSERT_EQ(run(uploadTask(host, server, "c.txt", "third")), "finished");
    EXPECT_EQ(server.readFile("c.txt"), "third");
    // One log-in for a.txt and big.bin together, one for c.txt. A count of 3 would mean that the
    // canceled upload had not run on the kept session at all.
    EXPECT_EQ(server.acceptedLogins(), 2u);
}

TEST_F(CSFTPSessionReuseTest, ADownloadTakesTheSessionAnUploadLeft) {
    SshdServer server;
    QUILL_START_SERVER(server);
    auto host = hostFor(server);
    ASSERT_EQ(run(uploadTask(host, server, "a.txt", "first")), "finished");
    const std::string bytes = testBytes(200000, 9);
    ASSERT_TRUE(server.writeFile("down.bin", bytes));
    // Built by hand, since uploadTask would write the local file first, and the comparison below
    // could then pass without a download.
    auto task = std::make_shared<CSFTPTask>();
    task->setHostObject(host);
    task->setTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeDownload);
    task->setRemoteFilePath(std::string("~"));
    task->setRemoteFileName(std::string("down.bin"));
    task->setLocalFilePath(documents());
    task->setLocalFileName(std::string("down.bin"));
    ASSERT_EQ(run(task, &CSFTPWrapper::downloadThread), "finished");
    EXPECT_EQ(readLocal(documents() + "/down.bin"), bytes);
    // Uploads and downloads draw on the same pool: the direction of a transfer is not part of the
    // log-in key.
    EXPECT_EQ(server.acceptedLogins(), 1u);
    EXPECT_EQ(idle(), 1u);
}

// The road through the task centre: a queue of uploads to one server logs
// in at most once per running slot.
TEST_F(CSFTPSessionReuseTest, AQueueOfTheTaskCentreLogsInOncePerSlot) {
    CServiceModule::install(CSFTPTask::serviceModule());
    CWrapperObject::installConnector(CTaskObject::kModeSFTP, wrapper);
    SshdServer server;
    QUILL_START_SERVER(server);
    auto centre = CTaskCenter::sharedTaskCenter();
    centre->setupTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeUpload);
    centre->setupTaskHost(hostFor(server));
    centre->setupTaskRemotePath(server.sftpPath());
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "q" + std::to_string(i) + ".txt";
        writeLocal(documents() + "/" + name, "queued " + std::to_string(i));
        auto f = std::make_shared<CFileObject>();
        f->setStringFilePath(documents());
        f->setStringFileName(name);
        f->setFileFlag(CFileObject::kFlagFile);
        centre->addFileObjToFileQueue(f);
    }
    centre->dumpTaskObjects();
    // An empty upload array only says that no task is left in it. The history count and the file
    // contents below show that all twelve really arrived.
    ASSERT_TRUE(runUntil([&] { return centre->uploadArray().empty(); }, 120));
    EXPECT_EQ(centre->uploadHistoryArr().size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(server.readFile("q" + std::to_string(i) + ".txt"), "queued " + std::to_string(i));
    // An upper bound and not an exact count, because it depends on timing how many slots need a
    // session at once. Without sharing there would be a log-in for each of the 12 files.
    EXPECT_LE(server.acceptedLogins(), CTaskCenter::kMaxRunningPerDirection);
}

}  // namespace
}  // namespace sftptest
