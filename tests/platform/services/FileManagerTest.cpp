/*
 * Exercises file operations on a real folder tree: moving, copying, removing, atomic writing,
 * bounded reading, listing, trashing and the choice of free names. The tests build their files
 * with the fixture's helpers, run one operation, then check both its result and what is left on
 * disk, because a refused operation must leave source and target alone. Failures are compared by
 * errno value through the optional error argument. Symbolic links appear throughout, as some calls
 * follow them and others look at the link itself. Items made outside the container are removed by
 * the tests that make them.
 */
#include "platform/services/FileManager.h"

#include "platform/services/Container.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileManager;
using platform::FileType;

namespace {

class FileManagerTest : public quilltest::TestContainer {
protected:
    std::string path(const std::string& rel) const { return documents() + "/" + rel; }
    void write(const std::string& rel, const std::string& text) {
        // The parent folder is made first, since an atomic write does not create it.
        // "src/sub/b.txt" gives "src/sub"; a name without a slash gives an empty text, hence the
        // documents folder itself, which already exists and is accepted.
        ASSERT_TRUE(FileManager::createDirectory(path(rel.substr(0, rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/'))), true));
        ASSERT_TRUE(FileManager::writeAtomically(path(rel), text));
    }
    std::string read(const std::string& rel) const {
        // The marker makes a file that cannot be read show up as a plain mismatch, distinct from
        // an empty file.
        return FileManager::readTextFile(path(rel)).value_or("<missing>");
    }
};

TEST_F(FileManagerTest, FileSizeFollowsLinksAndAnswersOnlyForRegularFiles) {
    write("d/f.bin", std::string(12345, 'x'));
    ASSERT_EQ(::symlink(path("d/f.bin").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::symlink(path("d/gone").c_str(), path("dangling").c_str()), 0);
    EXPECT_EQ(FileManager::fileSize(path("d/f.bin")), 12345u);
    EXPECT_EQ(FileManager::fileSize(path("link")), 12345u);
    std::error_code error;
    // A folder, a link to nothing and a missing name each give no size and set the error, so a
    // caller cannot mistake them for an empty file.
    for (const char* none : {"d", "dangling", "missing"}) {
        EXPECT_FALSE(FileManager::fileSize(path(none), &error)) << none;
        EXPECT_TRUE(error) << none;
    }
}

TEST_F(FileManagerTest, MoveAndCopyNeverReplaceAnExistingTarget) {
    struct Case {
        const char* name;
        bool sourceIsFolder;
        bool targetIsFolder;
    };
    const Case cases[] = {
        {"file onto file", false, false},
        {"file onto folder", false, true},
        {"folder onto file", true, false},
        {"folder onto folder", true, true},
    };
    for (const auto& c : cases) {
        // Every combination runs once as a move and once as a copy, since both must refuse a taken
        // target in the same way.
        for (bool move : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (move ? " (move)" : " (copy)"));
            // Clears what the previous round left. In the first round there is nothing to remove,
            // so the result is ignored.
            FileManager::removeItem(path("s"));
            FileManager::removeItem(path("t"));
            if (c.sourceIsFolder) write("s/inner.txt", "source");
            else write("s", "source");
            if (c.targetIsFolder) write("t/inner.txt", "target");
            else write("t", "target");

            std::error_code ec;
            bool ok = move ? FileManager::moveItem(path("s"), path("t"), &ec)
                           : FileManager::copyItem(path("s"), path("t"), &ec);
            EXPECT_FALSE(ok);
            EXPECT_EQ(ec.value(), EEXIST);
            EXPECT_EQ(read(c.sourceIsFolder ? "s/inner.txt" : "s"), "source");
            EXPECT_EQ(read(c.targetIsFolder ? "t/inner.txt" : "t"), "target");
            // A folder as target must not be taken as a place to put the source in, the way the mv
            // command would, which would create t/s.
            EXPECT_FALSE(FileManager::fileExistsAtPath(path("t/s")));
        }
    }
}

TEST_F(FileManagerTest, MoveRenamesAndCopyDuplicatesATreeKeepingLinksAsLinks) {
    write("src/a.txt", "A");
    write("src/sub/b.txt", "B");
    // The link is relative, so its copy leads to copy/a.txt and not back into src.
    ASSERT_EQ(::symlink("a.txt", path("src/link").c_str()), 0);

    ASSERT_TRUE(FileManager::copyItem(path("src"), path("copy")));
    EXPECT_EQ(read("copy/a.txt"), "A");
    EXPECT_EQ(read("copy/sub/b.txt"), "B");
    // The attributes describe the link itself, so a copy that had followed the link would show up
    // here as a regular file. The read further down does follow it.
    auto link = FileManager::attributesOfItem(path("copy/link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->type, FileType::symbolicLink);
    EXPECT_EQ(read("copy/link"), "A");

    ASSERT_TRUE(FileManager::moveItem(path("src"), path("moved")));
    EXPECT_FALSE(FileManager::fileExistsAtPath(path("src")));
    EXPECT_EQ(read("moved/sub/b.txt"), "B");

    std::error_code ec;
    EXPECT_FALSE(FileManager::moveItem(path("nothing"), path("x"), &ec));
    EXPECT_EQ(ec.value(), ENOENT);
    EXPECT_FALSE(FileManager::copyItem(path("nothing"), path("x"), &ec));
    EXPECT_EQ(ec.value(), ENOENT);
    EXPECT_FALSE(FileManager::fileExistsAtPath(path("x")));
}

TEST_F(FileManagerTest, MoveAcrossFileSystemsCopiesThenRemovesTheSource) {
    struct stat here {}, shm {};
    // A rename works only within one file system, so the test needs two different device numbers.
    // It is skipped when /dev/shm is absent or lies on the same device as the container.
    if (::stat(containerRoot().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    char pattern[] = "/dev/shm/quill-move-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // Taken only after mkdtemp, which writes the final name over the X letters in the buffer.
    std::string other = pattern;

    write("tree/a.txt", "A");
    write("tree/sub/b.txt", "B");
    write("single.txt", "S");
    EXPECT_TRUE(FileManager::moveItem(path("tree"), other + "/tree"));
    EXPECT_TRUE(FileManager::moveItem(path("single.txt"), other + "/single.txt"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(path("tree")));
    EXPECT_FALSE(FileManager::fileExistsAtPath(path("single.txt")));
    EXPECT_EQ(FileManager::readTextFile(other + "/tree/sub/b.txt").value_or(""), "B");
    EXPECT_EQ(FileManager::readTextFile(other + "/single.txt").value_or(""), "S");

    // Across file systems, too, an existing target stays as it is.
    write("single.txt", "again");
    std::error_code ec;
    // The source must survive a refusal too: removing it is allowed only after a complete copy,
    // and here none is made.
    EXPECT_FALSE(FileManager::moveItem(path("single.txt"), other + "/single.txt", &ec));
    EXPECT_EQ(ec.value(), EEXIST);
    EXPECT_EQ(read("single.txt"), "again");
    EXPECT_EQ(FileManager::readTextFile(other + "/single.txt").value_or(""), "S");
    quilltest::removeTree(other);
}

TEST_F(FileManagerTest, RemovalDeletesLinksButNeverWhatTheyPointTo) {
    std::string outside = quilltest::makeTempFolder("quill-outside");
    ASSERT_FALSE(outside.empty());
    ASSERT_TRUE(FileManager::writeAtomically(outside + "/keep.txt", std::string_view("keep")));

    write("doomed/file.txt", "x");
    // Three ways to reach the outside folder: a link to it and a link to its file, both inside a
    // removed tree, and a link that is itself the item removed.
    ASSERT_EQ(::symlink(outside.c_str(), path("doomed/to-outside").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), path("doomed/to-file").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), path("direct-link").c_str()), 0);

    EXPECT_TRUE(FileManager::removeItem(path("doomed")));
    EXPECT_TRUE(FileManager::removeItem(path("direct-link")));
    // Asks for attributes rather than existence, because the existence check follows links and
    // would miss a leftover link that leads nowhere.
    EXPECT_FALSE(FileManager::attributesOfItem(path("doomed")));
    EXPECT_FALSE(FileManager::attributesOfItem(path("direct-link")));
    EXPECT_EQ(FileManager::readTextFile(outside + "/keep.txt").value_or(""), "keep");

    std::error_code ec;
    EXPECT_FALSE(FileManager::removeItem(path("doomed"), &ec));
    EXPECT_EQ(ec.value(), ENOENT);
    quilltest::removeTree(outside);
}

TEST_F(FileManagerTest, AtomicWriteReplacesWholeFileWithItsModeAndLeavesNoTemporary) {
    write("f.txt", "old text that is longer");
    // The new text is shorter than the old one, so writing over the start of the old file would
    // leave a visible tail.
    ASSERT_TRUE(FileManager::writeAtomically(path("f.txt"), std::string_view("new"), 0600));
    EXPECT_EQ(read("f.txt"), "new");
    EXPECT_EQ(FileManager::attributesOfItem(path("f.txt"))->permissions, 0600u);
    // The listing includes hidden entries by default and must hold this one name, so a forgotten
    // temporary file of any name would fail the test.
    EXPECT_EQ(*FileManager::contentsOfDirectory(documents()), std::vector<std::string>{"f.txt"});

    std::error_code ec;
    EXPECT_FALSE(FileManager::writeAtomically(path("missing/f.txt"), std::string_view("x"), 0644, &ec));
    EXPECT_EQ(ec.value(), ENOENT);
    // A target that is a folder is refused and nothing is left behind.
    write("folder/inner.txt", "in");
    EXPECT_FALSE(FileManager::writeAtomically(path("folder"), std::string_view("x")));
    EXPECT_EQ(read("folder/inner.txt"), "in");
    // Just f.txt and folder: neither refused write left a temporary file or created the missing
    // parent.
    EXPECT_EQ(FileManager::contentsOfDirectory(documents())->size(), 2u);
}

TEST_F(FileManagerTest, ExclusiveCreateNeverReplacesAndLeavesNoTemporary) {
    const std::vector<uint8_t> key{'k', 'e', 'y'};
    ASSERT_TRUE(FileManager::createFileAtomically(path("id.pem"), key, 0600));
    EXPECT_EQ(read("id.pem"), "key");
    EXPECT_EQ(FileManager::attributesOfItem(path("id.pem"))->permissions, 0600u);

    write("taken.pem", "theirs");
    // A link to nothing still takes its name. Following it would create the file "nowhere"
    // instead, which is checked below.
    ASSERT_EQ(::symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
    for (const char* name : {"taken.pem", "dangling"}) {
        SCOPED_TRACE(name);
        std::error_code ec;
        EXPECT_FALSE(FileManager::createFileAtomically(path(name), key, 0600, &ec));
        EXPECT_EQ(ec.value(), EEXIST);
    }
    EXPECT_EQ(read("taken.pem"), "theirs");
    EXPECT_FALSE(FileManager::fileExistsAtPath(path("nowhere")));
    // Compared after the refused attempts as well, so a temporary file left by either the success
    // or the failures would appear here.
    EXPECT_EQ(*FileManager::contentsOfDirectory(documents()),
              (std::vector<std::string>{"dangling", "id.pem", "taken.pem"}));
}

// The bounded read refuses what is larger than asked, or no regular file,
// before it reads a byte: a planted pipe does not hold the reader.
TEST_F(FileManagerTest, BoundedReadTakesOnlyRegularFilesWithinTheBound) {
    write("small", "12345");
    write("folder/inner", "x");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        size_t limit;
        int error;  // 0: read
    };
    // The bound is inclusive: five bytes pass with a limit of 5 and fail with EFBIG at 4. Folder
    // and pipe get a generous limit, so that only their type can be the reason for refusal.
    const Case cases[] = {
        {"small", 5, 0}, {"small", 4, EFBIG}, {"folder", 1 << 20, EINVAL},
        {"pipe", 1 << 20, EINVAL}, {"missing", 1 << 20, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.limit));
        std::error_code ec;
        auto bytes = FileManager::readFile(path(c.name), c.limit, &ec);
        EXPECT_EQ(bytes.has_value(), c.error == 0);
        if (c.error) EXPECT_EQ(ec.value(), c.error);
        else EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "12345");
    }
}

TEST_F(FileManagerTest, HeadReadTakesAtMostTheBoundOfARegularFile) {
    write("small", "12345");
    write("folder/inner", "x");
    // Opening a pipe for reading normally waits for a writer, and there is none here; a reader
    // that did not guard against this would hang the test.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        size_t limit;
        std::string head;
        int error;  // 0: read
    };
    // Unlike the bounded read, a file longer than the limit is cut and not refused: "12345" with
    // limit 3 gives "123". A limit of 0 still succeeds with an empty result, which differs from
    // the missing value of a failure.
    const Case cases[] = {
        {"small", 3, "123", 0}, {"small", 100, "12345", 0}, {"small", 0, "", 0},
        {"folder", 10, "", EINVAL}, {"pipe", 10, "", EINVAL}, {"missing", 10, "", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.limit));
        std::error_code ec;
        auto bytes = FileManager::readFileHead(path(c.name), c.limit, &ec);
        EXPECT_EQ(bytes.has_value(), c.error == 0);
        if (c.error) EXPECT_EQ(ec.value(), c.error);
        else EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.head);
    }
}

// The contained head read takes only a file that lies inside the container
// as opened: a link to a file inside is followed, one leading out refused.
TEST_F(FileManagerTest, ContainedHeadReadRefusesALinkLeadingOut) {
    write("inside.txt", "inside");
    // The name begins with the container's own path, so a check that compared only the leading
    // text, without a separator, would wrongly count this file as inside.
    const std::string outside = containerRoot() + "-outside.txt";
    std::ofstream(outside) << "outside";
    ASSERT_EQ(::symlink(path("inside.txt").c_str(), path("in-link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), path("out-link.txt").c_str()), 0);
    struct Case {
        const char* name;
        std::string head;
        int error;  // 0: read
    };
    const Case cases[] = {
        {"inside.txt", "inside", 0}, {"in-link.txt", "inside", 0}, {"out-link.txt", "", EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        auto bytes = FileManager::readContainedFileHead(path(c.name), 100, &ec);
        EXPECT_EQ(bytes.has_value(), c.error == 0);
        if (c.error) EXPECT_EQ(ec.value(), c.error);
        else EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.head);
    }
    // The file lies beside the container and not in it, so the test removes it itself.
    std::filesystem::remove(outside);
}

TEST_F(FileManagerTest, ListingsWithAndWithoutHiddenEntries) {
    write("b.txt", "");
    write(".hidden", "");
    write("a/x.txt", "");
    write("a/.h/y.txt", "");
    // The link leads back to a folder that contains it, so a walk that followed links would go
    // round in circles.
    ASSERT_EQ(::symlink(documents().c_str(), path("a/loop").c_str()), 0);

    using V = std::vector<std::string>;
    // Listings are compared in order, so they must come back sorted; a dot sorts before letters,
    // which puts hidden names first.
    EXPECT_EQ(*FileManager::contentsOfDirectory(documents()), (V{".hidden", "a", "b.txt"}));
    EXPECT_EQ(*FileManager::contentsOfDirectory(documents(), false), (V{"a", "b.txt"}));
    // The link back to the top is listed but not entered.
    EXPECT_EQ(*FileManager::subpathsOfDirectory(documents()),
              (V{".hidden", "a", "a/.h", "a/.h/y.txt", "a/loop", "a/x.txt", "b.txt"}));

    std::error_code ec;
    EXPECT_FALSE(FileManager::contentsOfDirectory(path("none"), true, &ec));
    EXPECT_EQ(ec.value(), ENOENT);
    // A regular file has no subpaths, and asking for them is a failure, not an empty list.
    EXPECT_FALSE(FileManager::subpathsOfDirectory(path("b.txt")));
}

TEST_F(FileManagerTest, AttributesAndExistence) {
    write("f.bin", "12345");
    ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
    auto a = FileManager::attributesOfItem(path("f.bin"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, FileType::regular);
    EXPECT_EQ(a->size, 5u);
    // The clock has moved on since the write, so the date only has to lie within a minute of now.
    EXPECT_NEAR(a->modificationDate.timeIntervalSince1970(), platform::Date::now().timeIntervalSince1970(), 60);
    EXPECT_EQ(FileManager::attributesOfItem(documents())->type, FileType::directory);
    EXPECT_EQ(FileManager::attributesOfItem(path("dangling"))->type, FileType::symbolicLink);
    // The same item has attributes but does not exist by this check: attributes look at the link,
    // existence at what it leads to.
    EXPECT_FALSE(FileManager::fileExistsAtPath(path("dangling")));

    // Starts as true so that the check below proves the call wrote the answer.
    bool dir = true;
    EXPECT_TRUE(FileManager::fileExistsAtPath(path("f.bin"), &dir));
    EXPECT_FALSE(dir);
    EXPECT_TRUE(FileManager::isDirectory(documents()));
}

TEST_F(FileManagerTest, CreateDirectoryWithParents) {
    EXPECT_TRUE(FileManager::createDirectory(path("a/b/c")));
    EXPECT_TRUE(FileManager::isDirectory(path("a/b/c")));
    EXPECT_TRUE(FileManager::createDirectory(path("a/b/c")));  // already there
    std::error_code ec;
    // The second argument changes how an existing folder is treated: with parents allowed it
    // counts as success, without them it fails with EEXIST.
    EXPECT_FALSE(FileManager::createDirectory(path("a/b/c"), false, &ec));
    EXPECT_EQ(ec.value(), EEXIST);
    write("file", "x");
    // A regular file stands where a parent folder is needed, and it must be reported rather than
    // replaced.
    EXPECT_FALSE(FileManager::createDirectory(path("file/sub"), true, &ec));
    EXPECT_EQ(ec.value(), ENOTDIR);
}

TEST_F(FileManagerTest, TrashKeepsEveryItemUnderAFreeName) {
    write("a.txt", "first");
    std::string where;
    ASSERT_TRUE(FileManager::trashItem(path("a.txt"), &where));
    EXPECT_EQ(where, documents() + "/.Trash/a.txt");
    EXPECT_EQ(FileManager::trashPath(), documents() + "/.Trash");

    write("a.txt", "second");
    ASSERT_TRUE(FileManager::trashItem(path("a.txt"), &where));
    // The first free name is used, counting from 2: a.txt is already in the trash, so the second
    // one becomes "a 2.txt" and the first keeps its content.
    EXPECT_EQ(where, documents() + "/.Trash/a 2.txt");
    write("folder/in.txt", "third");
    ASSERT_TRUE(FileManager::trashItem(path("folder"), &where));
    EXPECT_EQ(where, documents() + "/.Trash/folder");

    EXPECT_EQ(read(".Trash/a.txt"), "first");
    EXPECT_EQ(read(".Trash/a 2.txt"), "second");
    EXPECT_EQ(read(".Trash/folder/in.txt"), "third");
    // Trashing moved the item away, so nothing is left under that name and a repeated call fails.
    EXPECT_FALSE(FileManager::trashItem(path("a.txt")));
}

TEST_F(FileManagerTest, ClashNumberingKeepsEachFormat) {
    struct Case {
        const char* name;
        platform::NameClashNumbering numbering;
        int number;
        const char* expected;
    };
    // The number goes before the last extension only, so a.tar.gz becomes "a.tar 3.gz", and a
    // leading dot does not start an extension. Import numbering keeps the capitals of "JPG",
    // whereas move numbering turns "PDF" into "pdf".
    const Case cases[] = {
        {"report.pdf", FileManager::kBlankNumbering, 2, "report 2.pdf"},
        {"a.tar.gz", FileManager::kBlankNumbering, 3, "a.tar 3.gz"},
        {"README", FileManager::kBlankNumbering, 2, "README 2"},
        {".bashrc", FileManager::kBlankNumbering, 2, ".bashrc 2"},
        {"id.pem", FileManager::kKeyImportNumbering, 1, "id(1).pem"},
        {"README", FileManager::kImportNumbering, 2, "README(2)"},
        {"Photo.JPG", FileManager::kImportNumbering, 2, "Photo(2).JPG"},
        // Moves lower the extension; names without one, or with only a
        // leading dot, get the number at their end.
        {"Report.PDF", FileManager::kMoveNumbering, 1, "Report(1).pdf"},
        {"archive.tar.gz", FileManager::kMoveNumbering, 1, "archive.tar(1).gz"},
        {"notes", FileManager::kMoveNumbering, 1, "notes(1)"},
        {".profile", FileManager::kMoveNumbering, 1, ".profile(1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileManager::numberedName(c.name, c.numbering, c.number), c.expected);
}

TEST_F(FileManagerTest, FreePathSkipsTakenNamesDanglingLinksIncluded) {
    write("photo.jpg", "1");
    write("id.pem", "1");
    write("id(1).pem", "1");
    ASSERT_EQ(::symlink("nowhere", path("photo(2).jpg").c_str()), 0);
    EXPECT_EQ(FileManager::freePathForPath(path("new.jpg"), FileManager::kImportNumbering), path("new.jpg"));
    // Import numbering starts at 2: photo(1).jpg is free but is not offered, and the dangling
    // photo(2).jpg counts as taken, which leaves 3. Key import numbering starts at 1, so the next
    // line finds id(1).pem taken and gives 2.
    EXPECT_EQ(FileManager::freePathForPath(path("photo.jpg"), FileManager::kImportNumbering), path("photo(3).jpg"));
    EXPECT_EQ(FileManager::freePathForPath(path("id.pem"), FileManager::kKeyImportNumbering), path("id(2).pem"));
    EXPECT_EQ(FileManager::freePathForPath(path("id.pem"), FileManager::kBlankNumbering), path("id 2.pem"));
}

TEST_F(FileManagerTest, MoveToFreeNameNeverReplacesAndReportsTheNameUsed) {
    write("target/a.txt", "old");
    write("target/a 2.txt", "older");
    write("cache1", "new");
    std::string used;
    ASSERT_TRUE(FileManager::moveItemToFreeName(path("cache1"), path("target"), "a.txt",
                                                FileManager::kBlankNumbering, &used));
    // Reports the bare name, without the folder. Both a.txt and "a 2.txt" are taken, so the third
    // candidate is used.
    EXPECT_EQ(used, "a 3.txt");
    EXPECT_EQ(read("target/a.txt"), "old");
    EXPECT_EQ(read("target/a 2.txt"), "older");
    EXPECT_EQ(read("target/a 3.txt"), "new");

    // A move that cannot happen (no such folder) fails with the reason and
    // leaves the source where it was.
    write("cache2", "x");
    std::error_code ec;
    // A missing folder must end the search at once with ENOENT; only a taken name is a reason to
    // try the next number.
    EXPECT_FALSE(FileManager::moveItemToFreeName(path("cache2"), path("missing"), "a.txt",
                                                 FileManager::kBlankNumbering, &used, &ec));
    EXPECT_EQ(ec.value(), ENOENT);
    EXPECT_EQ(read("cache2"), "x");
}

TEST_F(FileManagerTest, FreeSpace) {
    auto free = FileManager::freeSpaceOfFileSystem(documents());
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
    // A path that does not exist gives no value, so it cannot be confused with a full disk that
    // reports 0.
    EXPECT_FALSE(FileManager::freeSpaceOfFileSystem(path("missing")));
}

}  // namespace
