#include "KeyTestSupport.h"

#include "support/TestEnvironment.h"
#include "platform/services/Container.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace keytest {

std::string fixture(const std::string& name) { return quilltest::dataPath("keys/" + name); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

std::string copyFixture(const std::string& name, const std::string& folder, const std::string& as) {
    return writeFile(folder + "/" + (as.empty() ? name : as), readFile(fixture(name)));
}

namespace {
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

std::string sshKeygenPublicKey(const std::string& keyPath, const std::string& passphrase) {
    // ssh-keygen refuses key files that others may read, and a checkout
    // gives fixtures mode 0644: it reads a private copy (mkstemp: 0600).
    std::string copy = platform::Container::tmpPath() + "/sshkeygen-XXXXXX";
    int fd = ::mkstemp(copy.data());
    if (fd < 0) return {};
    ::close(fd);
    writeFile(copy, readFile(keyPath));
    std::string command = "ssh-keygen -y -P " + quote(passphrase) + " -f " + quote(copy) + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ::unlink(copy.c_str());
        return {};
    }
    std::string output;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
    int status = ::pclose(pipe);
    ::unlink(copy.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    // "type base64 [comment]"
    std::istringstream words(output);
    std::string type, blob;
    words >> type >> blob;
    return type + " " + blob;
}

std::string puttyPublicKey(const std::string& ppkPath) {
    std::istringstream lines(readFile(ppkPath));
    std::string line, type, blob;
    while (std::getline(lines, line)) {
        if (line.rfind("PuTTY-User-Key-File-2: ", 0) == 0) type = line.substr(23);
        if (line.rfind("Public-Lines: ", 0) == 0) {
            int count = std::stoi(line.substr(14));
            for (int i = 0; i < count && std::getline(lines, line); ++i) blob += line;
        }
    }
    return type + " " + blob;
}

}  // namespace keytest
