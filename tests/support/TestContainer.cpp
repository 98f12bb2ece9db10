/*
 * Gives tests their temporary folders, their application container and the owner of their shared
 * instances. Fills are collected while static initialisers run and are replayed by fillOwner()
 * whenever the suite or a TestContainer makes an owner. A TestContainer makes its owner in the
 * constructor and its folder in SetUp(), then gives both up in TearDown(), owner first.
 * blockFolder() records the files it makes immutable in a set that removeTree() consults, so
 * folders that may hold such files must be deleted through removeTree().
 */
#include "TestContainer.h"
#include "TestEnvironment.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/RunLoop.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

namespace quilltest {

std::string makeTempFolder(const std::string& prefix, const std::string& base) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = !base.empty() ? base : std::string(tmp && *tmp ? tmp : "/tmp");
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer with a
    // closing zero byte.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return std::string(buf.data());
}

std::string memoryFolder(uint64_t room) {
    struct statfs fs {};
    // /dev/shm may be an ordinary folder on disk, hence the check of the file system's type.
    // Exactly enough room passes: 262144 free blocks of 4096 bytes are 1 GiB, which is not less
    // than the default room.
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) return {};
    if (static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize) < room) return {};
    return "/dev/shm";
}

namespace {
// The files blockFolder made immutable, so that removing a tree can take the
// mark off first.
std::set<std::string>& blockedFiles() {
    static std::set<std::string> files;
    return files;
}

bool setImmutable(const std::string& path, bool on) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    // The present flags are read first, so that only the immutable bit changes and the file's
    // other attributes stay.
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}
}  // namespace

void removeTree(const std::string& path) {
    if (path.empty()) return;
    auto& blocked = blockedFiles();
    for (auto it = blocked.begin(); it != blocked.end();) {
        // The slash keeps neighbours apart: removing /tmp/a takes the mark off /tmp/a/x but not
        // off /tmp/ab/x. This has to come before remove_all, since not even root can delete an
        // immutable file.
        if (it->compare(0, path.size() + 1, path + "/") == 0 || *it == path) {
            setImmutable(*it, false);
            it = blocked.erase(it);
        } else {
            ++it;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(path, ec);  // remove_all does not follow symbolic links
}

void blockFolder(const std::string& path) {
    // Also clears a mark from an earlier call for the same path, without which the file could not
    // be written again.
    removeTree(path);
    std::ofstream(path) << "not a folder";
    // Root may rename anything but an immutable file.
    if (setImmutable(path, true))
        blockedFiles().insert(path);
    else
        ADD_FAILURE() << "cannot make " << path << " immutable: " << std::strerror(errno);
}

void unblockFolder(const std::string& path) { removeTree(path); }

std::map<std::string, std::string> treeSnapshot(const std::string& place) {
    // Describes a link itself, not its target, because of lstat. The numbers are plain decimal and
    // the nanoseconds are not padded: a file of mode 0644 holding "hi", changed 5 ns after second
    // 1700000000, gives "33188 1700000000.5 hi". The text serves for comparison, not for reading
    // the time back.
    auto describe = [](const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return std::string("gone");
        std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode)) text += " " + platform::FileManager::readTextFile(path).value_or("?");
        return text;
    };
    std::map<std::string, std::string> shot{{".", describe(place)}};
    for (const auto& relative :
         platform::FileManager::subpathsOfDirectory(place).value_or(std::vector<std::string>{}))
        shot[relative] = describe(place + "/" + relative);
    return shot;
}

namespace {
std::vector<std::function<void()>>& fills() {
    // Made on first use, because static initialisers of other source files add to it and their
    // order across files is not fixed.
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace

bool fillEveryOwner(std::function<void()> fill) {
    fills().push_back(std::move(fill));
    return true;
}

void fillOwner() {
    for (const auto& fill : fills()) fill();
}

namespace {
// What a test without a container of its own (a plain TEST, a fixture on
// ::testing::Test) takes shared instances from; a TestContainer test has its
// own owner.
class SuiteOwner : public ::testing::Environment {
public:
    void SetUp() override {
        // PDF documents are drawn by the drawing process of the build folder.
        ::setenv("QUILLMERE_PDF_HELPER", pdfHelperPath().c_str(), 0);
        ::setenv("QUILLMERE_MEDIA_PROBE", mediaProbePath().c_str(), 0);
        // The owner must exist before fillOwner(), which works on the current owner.
        owner_ = std::make_unique<platform::InstanceOwner>();
        fillOwner();
    }
    void TearDown() override { owner_.reset(); }

private:
    std::unique_ptr<platform::InstanceOwner> owner_;
};
// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object and deletes it.
[[maybe_unused]] const auto* const kSuiteOwner = ::testing::AddGlobalTestEnvironment(new SuiteOwner);
}  // namespace

// Made with the fixture, so its members may take shared instances too.
TestContainer::TestContainer() : owner_(std::make_unique<platform::InstanceOwner>()) { fillOwner(); }
TestContainer::~TestContainer() = default;

void TestContainer::SetUp() {
    // An empty answer from memoryFolder() makes makeTempFolder() fall back to TMPDIR or /tmp.
    // inMemory_ is read only here, so a later keepContainerInMemory() has no effect.
    root_ = makeTempFolder("quill-container", inMemory_ ? memoryFolder() : std::string());
    ASSERT_FALSE(root_.empty()) << "cannot make a temporary folder";
    ASSERT_TRUE(platform::Container::setRoot(root_));
    // The test thread is the main thread; the test's owner started it with an
    // empty loop.
    platform::RunLoop::main().bindToCurrentThread();
}

void TestContainer::TearDown() {
    // The shared instances end while their container folder still exists. owner() must not be used
    // after this, so a derived fixture does its own clean-up before it calls this TearDown().
    owner_.reset();
    removeTree(root_);
}

std::string TestContainer::documents() const { return platform::Container::documentsPath(); }
std::string TestContainer::caches() const { return platform::Container::cachesPath(); }

std::string randomBytes(size_t n, unsigned seed) {
    // The C++ standard fixes the output of mt19937 for a given seed, so the bytes are the same
    // with any standard library.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

}  // namespace quilltest
