// The executable's command line and a scripted console session on a fresh
// container, on the phone and the pad profile.
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quilltest::readUntil;
using quilltest::spawnQuillmere;
using quilltest::waitForExit;

class QuillmereConsole : public quilltest::TestContainer {
protected:
    // Runs the executable on the script; answers its exit status and output.
    std::pair<int, std::string> run(const std::vector<std::string>& arguments, const std::string& script,
                                    const std::string& container) {
        quilltest::QuillmereChild child = spawnQuillmere(container, arguments);
        EXPECT_GT(child.pid, 0);
        if (!script.empty()) {
            EXPECT_EQ(write(child.in, script.data(), script.size()), static_cast<ssize_t>(script.size()));
        }
        close(child.in);
        std::string output = readUntil(child.out, "", 20000);
        const int status = waitForExit(child.pid, 20000);
        close(child.out);
        return {status, output};
    }
};

TEST_F(QuillmereConsole, CommandLineOptions) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {{"--help"}, 0, {"--container FOLDER", "--device phone|pad", "background", "foreground", "tap TITLE"}},
        {{"--bogus"}, 2, {"unknown option \"--bogus\""}},
        {{"--device", "tv"}, 2, {"--device takes phone or pad"}},
        {{"--device"}, 2, {"--device needs a value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        auto [status, output] = run(c.arguments, "", "");
        EXPECT_EQ(status, c.status) << output;
        for (const auto& text : c.shown) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        EXPECT_EQ(output.find("--- screen ---"), std::string::npos) << "nothing is launched";
    }
}

TEST_F(QuillmereConsole, PhoneSessionShowsTheHomeMenuAndGoesToTheBackgroundAndBack) {
    auto [status, output] = run({"--device", "phone"}, "background\nforeground\nshow\n", containerRoot());
    EXPECT_EQ(status, 0) << output;
    for (const char* line : {"title: Quillmere Pro", "row 0: Local", "row 3: Files", "row 4: Remote",
                             "row 6: FTP Servers", "row 10: OneDrive"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    EXPECT_EQ(output.find("row 11"), std::string::npos);
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
}

TEST_F(QuillmereConsole, PadSessionShowsTheIconColumnTheMenuAndTheThemeIcon) {
    auto [status, output] = run({"--device=pad"}, "background\nforeground\n", containerRoot());
    EXPECT_EQ(status, 0) << output;
    for (const char* line : {"(left_home)", "title: Quillmere Pro", "row 10: OneDrive", "(theme_icon)", "label: Theme"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
}

}  // namespace
