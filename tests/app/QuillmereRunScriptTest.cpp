// scripts/run on a machine where everything is installed and built: it asks
// the package database once, configures the build folder only when it is new
// or of another build type, and starts the application. Run in a copy of the
// scripts with stand-ins for dpkg-query, cmake and the executable that log
// their calls.
#include "TestContainer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/usr/bin/env bash\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

size_t countLines(const std::string& text, const std::string& start) {
    size_t count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) count += line.rfind(start, 0) == 0;
    return count;
}

TEST(QuillmereRunScript, AStartWithNothingToDoAsksOnceAndConfiguresOnlyANewBuildFolder) {
    const struct {
        const char* name;
        const char* cache;  // the build folder's CMakeCache.txt; empty: a new folder
        size_t configures;
    } cases[] = {
        {"built", "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n", 0},
        {"new folder", "", 1},
        {"other build type", "CMAKE_BUILD_TYPE:STRING=Debug\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = quilltest::makeTempFolder("quill-run");
        fs::create_directories(root + "/scripts");
        fs::create_directories(root + "/stubs");
        fs::create_directories(root + "/build/normal/app");
        for (const char* script : {"run", "setup"})
            fs::copy_file(quilltest::sourceDir() + "/scripts/" + script, root + "/scripts/" + script);
        if (*c.cache) {
            std::ofstream(root + "/build/normal/CMakeCache.txt") << c.cache;
            std::ofstream(root + "/build/normal/build.ninja") << "";
        }
        const std::string log = root + "/calls.log";
        // Every package installed; the ccache limit already high enough.
        writeScript(root + "/stubs/dpkg-query",
                    "echo dpkg-query >> " + log + "\nfor p in \"${@:3}\"; do echo \"ii  $p\"; done\n");
        writeScript(root + "/stubs/ccache", "echo 10.0G\n");
        writeScript(root + "/stubs/apt-get", "echo apt-get >> " + log + "\n");
        writeScript(root + "/stubs/cmake", "echo \"cmake $*\" >> " + log + "\n");
        writeScript(root + "/build/normal/app/quillmere", "echo \"started $*\" >> " + log + "\n");
        const std::string command = "cd " + root + " && PATH=" + root + "/stubs:$PATH bash scripts/run --container C > " +
                                    root + "/out.txt 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readAll(root + "/out.txt");
        const std::string calls = readAll(log);
        EXPECT_EQ(countLines(calls, "dpkg-query"), 1u) << calls;
        EXPECT_EQ(countLines(calls, "apt-get"), 0u) << calls;
        EXPECT_EQ(countLines(calls, "cmake -S"), c.configures) << calls;
        EXPECT_EQ(countLines(calls, "cmake --build build/normal"), 1u) << calls;
        EXPECT_NE(calls.find("started --container C\n"), std::string::npos) << calls;
        quilltest::removeTree(root);
    }
}

}  // namespace
