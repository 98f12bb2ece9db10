// scripts/run on a machine where everything is installed and built: it asks
// the package database once, configures the build folder only when it is new
// or of another build type, and starts the application, whose output alone
// goes to standard output. Run in a copy of the scripts with stand-ins for
// dpkg-query, cmake and the executable that log their calls.
#include "TestContainer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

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

// A folder where scripts/run can run: the scripts, stand-ins for the tools
// it calls (each logs its call; the build prints what ninja prints, the
// executable its first line) and the build folder, new or configured.
struct RunScriptFolder {
    std::string root = quilltest::makeTempFolder("quill-run");
    std::string log = root + "/calls.log";
    RunScriptFolder(const std::string& cache, bool buildFails) {
        fs::create_directories(root + "/scripts");
        fs::create_directories(root + "/stubs");
        fs::create_directories(root + "/build/normal/app");
        for (const char* script : {"run", "setup"})
            fs::copy_file(quilltest::sourceDir() + "/scripts/" + script, root + "/scripts/" + script);
        if (!cache.empty()) {
            std::ofstream(root + "/build/normal/CMakeCache.txt") << cache;
            std::ofstream(root + "/build/normal/build.ninja") << "";
        }
        // Every package installed; the ccache limit already high enough.
        writeScript(root + "/stubs/dpkg-query",
                    "echo dpkg-query >> " + log + "\nfor p in \"${@:3}\"; do echo \"ii  $p\"; done\n");
        writeScript(root + "/stubs/ccache", "echo 10.0G\n");
        writeScript(root + "/stubs/apt-get", "echo apt-get >> " + log + "\n");
        writeScript(root + "/stubs/cmake", "echo \"cmake $*\" >> " + log +
                                               "\nif [ \"$1\" = --build ]; then echo '[0/2] Re-checking globbed "
                                               "directories...'; echo 'ninja: no work to do.'; exit " +
                                               (buildFails ? "1" : "0") + "; fi\n");
        writeScript(root + "/build/normal/app/quillmere",
                    "echo \"started $*\" >> " + log + "\necho 'Quillmere: first line'\n");
    }
    ~RunScriptFolder() { quilltest::removeTree(root); }
    // Runs scripts/run; answers its exit status, its standard output and error.
    int run(std::string& out, std::string& err) const {
        const std::string command = "cd " + root + " && PATH=" + root + "/stubs:$PATH bash scripts/run --container C > " +
                                    root + "/out.txt 2> " + root + "/err.txt";
        const int status = std::system(command.c_str());
        out = readAll(root + "/out.txt");
        err = readAll(root + "/err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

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
        const RunScriptFolder folder(c.cache, false);
        std::string out, err;
        EXPECT_EQ(folder.run(out, err), 0) << out << err;
        const std::string calls = readAll(folder.log);
        EXPECT_EQ(countLines(calls, "dpkg-query"), 1u) << calls;
        EXPECT_EQ(countLines(calls, "apt-get"), 0u) << calls;
        EXPECT_EQ(countLines(calls, "cmake -S"), c.configures) << calls;
        EXPECT_EQ(countLines(calls, "cmake --build build/normal"), 1u) << calls;
        EXPECT_NE(calls.find("started --container C\n"), std::string::npos) << calls;
        // Standard output is the application's alone; the build's lines go
        // to standard error.
        EXPECT_EQ(out, "Quillmere: first line\n");
        EXPECT_NE(err.find("[0/2] Re-checking globbed directories...\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("ninja: no work to do."), std::string::npos) << err;
    }
}

// A build that fails ends the script with a failure; no older executable starts.
TEST(QuillmereRunScript, AFailedBuildStartsNothing) {
    const RunScriptFolder folder("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n", true);
    std::string out, err;
    EXPECT_NE(folder.run(out, err), 0) << out << err;
    EXPECT_EQ(readAll(folder.log).find("started"), std::string::npos) << readAll(folder.log);
    EXPECT_EQ(out, "");
}

}  // namespace
