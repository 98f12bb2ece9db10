// Console sessions of the real executable against vsftpd (plain and with
// explicit TLS): an upload whose local file becomes shorter while it is sent
// is broken off, so the server does not store the part as the whole file,
// and its row says why.
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::waitWhileReading;
using Service = quilltest::TransferService;

class QuillmereShortenedUpload : public quilltest::ServerConsoleFixture,
                                 public ::testing::WithParamInterface<Service> {};

// An 8 MiB file queued for upload to a server that takes 512 KiB a second;
// once the server holds a part of it the file is cut to 100 KB. The server
// logs the upload as failed, never as received, and keeps only a true
// beginning of the file; the row reads why it failed.
TEST_P(QuillmereShortenedUpload, IsBrokenOffAndSaysWhy) {
    constexpr size_t kSize = 8 * 1024 * 1024;
    constexpr long kRate = 512 * 1024;
    startServer(GetParam(), "", kRate);
    const std::string bytes = quilltest::randomBytes(kSize, 41);
    write("big.bin", bytes);
    auto task = GetParam() == Service::ftps ? std::make_shared<CFTPSTask>() : std::make_shared<CFTPTask>();
    task->setHostObject(std::dynamic_pointer_cast<CFTPHost>(savedHost()));
    task->setRemoteFilePath(std::string("/incoming"));
    task->setRemoteFileName(std::string("big.bin"));
    task->setTaskMode((GetParam() == Service::ftps ? CTaskObject::kModeFTPS : CTaskObject::kModeFTP) |
                      CTaskObject::kModeUpload);
    task->setLocalFilePath(documents());
    task->setLocalFileName(std::string("big.bin"));
    task->setTotalSize(kSize);
    ASSERT_TRUE(task->coverSaveToFile());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.step("tap (progress)", "big.bin")) << session.output();
    const std::string remote = serverFile("incoming/big.bin");
    ASSERT_TRUE(waitWhileReading(
        session,
        [&] {
            std::error_code error;
            const auto size = std::filesystem::file_size(remote, error);
            return !error && size >= 256 * 1024;
        },
        60000))
        << session.output() << serverLog();
    std::filesystem::resize_file(documents() + "/big.bin", 100 * 1000);

    EXPECT_TRUE(waitForLastScreen(session, "big.bin | Failed: the file became shorter while it was sent", 60000))
        << session.output();
    // vsftpd writes its verdict on the upload once its data connection ends.
    ASSERT_TRUE(waitWhileReading(
        session, [&] { return serverLog().find("UPLOAD: Client") != std::string::npos; }, 60000))
        << serverLog();
    EXPECT_NE(serverLog().find("FAIL UPLOAD"), std::string::npos) << serverLog();
    EXPECT_EQ(serverLog().find("OK UPLOAD"), std::string::npos) << serverLog();
    const std::string part = platform::FileManager::readTextFile(remote).value_or("");
    EXPECT_LT(part.size(), kSize);
    EXPECT_TRUE(part == bytes.substr(0, part.size())) << "what arrived is not the file's beginning";
    EXPECT_NE(session.output().find("quillmere: upload of big.bin failed: the file became shorter while it was sent"),
              std::string::npos)
        << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

INSTANTIATE_TEST_SUITE_P(Servers, QuillmereShortenedUpload, ::testing::Values(Service::ftp, Service::ftps),
                         [](const ::testing::TestParamInfo<Service>& info) { return quilltest::serviceName(info.param); });

}  // namespace
