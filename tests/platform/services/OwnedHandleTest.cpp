/*
 * Checks that the owning wrappers around descriptors, curl lists, BIOs and C streams take over a
 * raw resource, test false when empty, and, for descriptors, close it when the owner's scope ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include "platform/services/CurlHandles.h"
#include "platform/services/OpenSslHandles.h"
#include "platform/services/OwnedHandle.h"

namespace {

// F_GETFD only reads the descriptor's flags, so probing changes nothing; a closed number gives -1.
bool fdIsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFdTest, ClosesOnceAndHandsOverOnMove) {
    int raw = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(raw, 0);
    {
        platform::UniqueFd first(raw);
        platform::UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), raw);
        EXPECT_TRUE(fdIsOpen(raw));
    }
    EXPECT_FALSE(fdIsOpen(raw));
}

TEST(UniqueFdTest, ReleaseKeepsTheDescriptorOpen) {
    int raw = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(raw, 0);
    {
        platform::UniqueFd fd(raw);
        // Ownership returns to the test here, so the destructor leaves the number open and the
        // test closes it.
        EXPECT_EQ(fd.release(), raw);
    }
    EXPECT_TRUE(fdIsOpen(raw));
    ::close(raw);
}

TEST(OwnedHandleTest, EmptyHandlesAreNotFreed) {
    // A deleter must never pass null to the library's free function.
    platform::CFile file;
    platform::CurlSlist list;
    platform::Bio bio;
    EXPECT_FALSE(file || list || bio);
}

TEST(OwnedHandleTest, OwnsLibraryObjects) {
    // Appending to null starts a new list, which holds its own copy of the text.
    platform::CurlSlist list(curl_slist_append(nullptr, "NOOP"));
    ASSERT_TRUE(list);
    platform::Bio bio(BIO_new(BIO_s_mem()));
    ASSERT_TRUE(bio);
    EXPECT_EQ(BIO_write(bio.get(), "abc", 3), 3);
    platform::CFile file(std::tmpfile());
    ASSERT_TRUE(file);
}

}  // namespace
