#pragma once
#include <gtest/gtest.h>

#include <string>

namespace quilltest {

// Gives every test a fresh application container in its own temporary folder
// and removes it afterwards; the test thread becomes the main thread with an
// empty run loop. Derive a fixture from it, or use it directly.
class TestContainer : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& containerRoot() const { return root_; }
    std::string documents() const;
    std::string caches() const;

private:
    std::string root_;
};

// Makes a fresh, empty temporary folder (mkdtemp) and answers its path.
std::string makeTempFolder(const std::string& prefix = "quill");
// Removes a folder and everything under it, without following links.
void removeTree(const std::string& path);
// n pseudo-random bytes, the same for the same seed.
std::string randomBytes(size_t n, unsigned seed);

}  // namespace quilltest
