#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/services/InstanceOwner.h"

namespace quilltest {

// Gives every test a fresh application container in its own temporary folder
// and removes it afterwards; the test thread becomes the main thread with an
// empty run loop. The test has its own owner of the shared instances: what
// the test installs or makes on first use is ended in TearDown, so no test
// sees what an earlier one left. Derive a fixture from it, or use it directly.
class TestContainer : public ::testing::Test {
protected:
    TestContainer();
    ~TestContainer() override;
    void SetUp() override;
    void TearDown() override;

    // The test's owner: a fixture installs its own objects there.
    platform::InstanceOwner& owner() { return *owner_; }
    // Call from the fixture's constructor: the container goes on a memory
    // file system (/dev/shm, when it is one with room; otherwise where every
    // container goes). For tests of many files: a disk that hands freed
    // blocks back at once takes far longer to delete them than the test.
    void keepContainerInMemory() { inMemory_ = true; }

    const std::string& containerRoot() const { return root_; }
    std::string documents() const;
    std::string caches() const;

private:
    std::string root_;
    std::unique_ptr<platform::InstanceOwner> owner_;
    bool inMemory_ = false;
};

// The code tables every owner of the suite starts with (the stored classes,
// the service modules, ...), as the application's owner registers them in
// its groups: a suite adds its fills once, from a static initialiser
// (`const bool kFilled = quilltest::fillEveryOwner(...)`), and each owner the
// support makes (the suite's, each TestContainer test's) is filled when made.
// A test that makes an owner of its own calls fillOwner() on it.
bool fillEveryOwner(std::function<void()> fill);
// Runs every fill on the current owner.
void fillOwner();

// Makes a fresh, empty temporary folder (mkdtemp) and answers its path: in
// `base`, or in TMPDIR (/tmp without it) when `base` is empty.
std::string makeTempFolder(const std::string& prefix = "quill", const std::string& base = "");
// /dev/shm when it is a memory file system with at least `room` bytes free;
// empty otherwise.
std::string memoryFolder(uint64_t room = 1ull << 30);
// Removes a folder and everything under it, without following links.
void removeTree(const std::string& path);
// A plain file in the folder's place that cannot be renamed or removed (it
// is made immutable): the application cannot set it aside and make that
// folder of its own. removeTree and unblockFolder take the mark off again.
void blockFolder(const std::string& path);
// Takes the mark off what blockFolder left at `path` and removes it.
void unblockFolder(const std::string& path);
// Every entry below a folder (or the file itself) with its kind, bytes and
// times, and the place's own kind and times, by relative path ("." for the
// place): what "left unchanged" compares.
std::map<std::string, std::string> treeSnapshot(const std::string& place);
// n pseudo-random bytes, the same for the same seed.
std::string randomBytes(size_t n, unsigned seed);

}  // namespace quilltest
