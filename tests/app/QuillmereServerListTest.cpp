// Console sessions of the real executable on the server list as a person
// meets it: its toolbar on the pad, the editor of a key server after its
// browser was opened with the key's passphrase, and the empty list of the
// location picker.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/ServerProcess.h"
#include "support/SshdServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/CHostObject.h"
#include "platform/services/FileManager.h"
#include "transfer/CSFTPHost.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::SshdServer;
namespace fs = std::filesystem;

std::string shownLast(const std::string& output) {
    const size_t at = output.rfind("--- screen ---");
    return at == std::string::npos ? std::string() : output.substr(at);
}

class QuillmereServerList : public quilltest::TestContainer {
protected:
    // The saved server definitions, read back as the list reads them.
    std::vector<std::shared_ptr<CHostObject>> savedServers() {
        std::vector<std::shared_ptr<CHostObject>> out;
        auto names = platform::FileManager::contentsOfDirectory(CHostObject::hostConfPath());
        if (!names) return out;
        for (const auto& name : *names) {
            if (auto host = CHostObject::hostObjectWithSavedFile(name, {CSFTPHost::kArchiveClassName})) {
                out.push_back(host);
            }
        }
        return out;
    }
};

// On the pad the list stands in the centre pane: its toolbar's New Server
// and, in edit mode, Remove are reached from the first showing, and a
// server is added and removed through them.
TEST_F(QuillmereServerList, ThePadsToolbarAddsAndRemovesAServer) {
    ConsoleSession session(containerRoot(), {"--device", "pad"});
    ASSERT_TRUE(session.waitFor(": FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("tap FTP Servers", "No server yet")) << session.output();
    ASSERT_TRUE(session.step("tap New Server", "title: Server\n")) << session.output();
    const std::pair<const char*, const char*> form[] = {
        {"tap SFTP", "SFTP (selected)"}, {"tap Name", "[Name] (focused)"},   {"type Depot", "field: Depot"},
        {"tap Host", "[Host] (focused)"}, {"type 127.0.0.1", "field: 127.0.0.1"},
        {"tap User name", "[User name] (focused)"}, {"type deploy", "field: deploy"},
        {"tap Password", "[Password] (focused)"}, {"type s3cret", "field: ******"},
    };
    for (const auto& [line, shown] : form) ASSERT_TRUE(session.step(line, shown)) << line << "\n" << session.output();
    ASSERT_TRUE(session.step("tap Save", ": Depot | 127.0.0.1")) << session.output();
    ASSERT_EQ(savedServers().size(), 1u) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "label: Remove")) << session.output();
    const std::string list = shownLast(session.output());
    const size_t row = list.find(": Depot | 127.0.0.1");
    const size_t number = list.rfind("row ", row);
    ASSERT_NE(number, std::string::npos) << list;
    ASSERT_TRUE(session.step("mark " + list.substr(number + 4, row - number - 4), "(marked)")) << session.output();
    ASSERT_TRUE(session.step("tap Remove", "Delete this server?")) << session.output();
    ASSERT_TRUE(session.step("alert Yes", "bar button: Done")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_TRUE(savedServers().empty()) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace
