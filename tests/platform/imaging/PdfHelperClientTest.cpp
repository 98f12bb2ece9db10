// PDF documents drawn by their confined drawing process: one opening shared
// by its readers, a hostile page that fails alone (the next page is drawn by
// a new process, the failed one is not tried again), a drawing stopped at
// once, and the confinement itself (nothing of the container readable,
// nothing writable, memory and processor time bounded).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "PdfFixtures.h"
#include "TestContainer.h"
#include "ThreadsEndWithin.h"
#include "platform/imaging/PdfHelperClient.h"
#include "platform/imaging/PdfOpening.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "platform/pdf/PdfSandbox.h"

namespace {

using platform::PdfHelperClient;

class PdfHelperClientTest : public quilltest::TestContainer {
protected:
    std::string write(const std::string& name, const std::vector<quilltest::PdfFixturePage>& pages) {
        const std::string path = documents() + "/" + name;
        EXPECT_TRUE(quilltest::writePdf(path, pages));
        return path;
    }
    // Pages 1 and 4 plain, 2 and 3 hostile.
    std::string hostile() {
        auto pages = quilltest::numberedPdfPages(4);
        pages[1] = quilltest::pageOfUnendedSaves(3000000);
        pages[2] = quilltest::pageOfNestedForms(9, 10);
        return write("hostile.pdf", pages);
    }
};

TEST_F(PdfHelperClientTest, ReadersShareOneOpeningUntilTheFileIsReplaced) {
    const std::string path = write("three.pdf", quilltest::numberedPdfPages(3));
    PdfHelperClient::OpenStatus status = PdfHelperClient::OpenStatus::Unreadable;
    auto first = PdfHelperClient::shared(path, std::nullopt, &status);
    ASSERT_TRUE(first);
    EXPECT_EQ(status, PdfHelperClient::OpenStatus::Opened);
    EXPECT_EQ(first->pageCount(), 3);
    EXPECT_EQ(PdfHelperClient::shared(path, std::nullopt), first);
    // Another password is another opening.
    EXPECT_NE(PdfHelperClient::shared(path, std::string("x")), first);

    const auto page = first->drawPage(2, 306, 396, true);
    ASSERT_TRUE(page.bitmap);
    EXPECT_EQ(page.bitmap->width(), 306);
    EXPECT_DOUBLE_EQ(page.size.width, 612);
    EXPECT_NE(page.text.find("Page 2"), std::string::npos);

    ASSERT_TRUE(quilltest::writePdf(path + ".new", quilltest::numberedPdfPages(5)));
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    auto again = PdfHelperClient::shared(path, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->pageCount(), 5);
}

// The shared opening of a file replaced since is looked at, and passed
// over, under the registry's lock. A reader letting go of that opening on
// another thread at that moment leaves the look the last hold, and the
// opening's end takes the registry's lock too. An opening made here names
// no file, as one of a replaced file; none starts a drawing process.
TEST_F(PdfHelperClientTest, AnOpeningLetGoWhileAnotherReaderPassesItOverEndsOutsideTheRegistry) {
    struct State {
        std::string path;
        std::atomic<bool> stop{false};
    };
    auto state = std::make_shared<State>();
    state->path = write("replaced.pdf", quilltest::numberedPdfPages(1));
    const bool ended = quilltest::threadsEndWithin({
        [state] {
            for (int i = 0; i < 5000; ++i) {
                const int fd = ::open(state->path.c_str(), O_RDONLY | O_CLOEXEC);
                PdfHelperClient::share(std::make_shared<PdfHelperClient>(state->path, fd, std::nullopt));
            }
            state->stop = true;
        },
        [state] {
            PdfHelperClient::OpenStatus status = PdfHelperClient::OpenStatus::Unreadable;
            bool known = false;
            while (!state->stop.load()) {
                EXPECT_FALSE(PdfHelperClient::existingShared(state->path, std::nullopt, &status, &known));
            }
        },
    });
    ASSERT_TRUE(ended) << "letting go of an opening froze";
}

// A page drawn once the reader let the previous one go is written into that
// page's memory (no fresh memory to fault in for every page), and holds the
// new page's pixels only.
TEST_F(PdfHelperClientTest, APageIsDrawnIntoTheMemoryOfAPageLetGo) {
    auto file = PdfHelperClient::open(write("three.pdf", quilltest::numberedPdfPages(3)), std::nullopt);
    ASSERT_TRUE(file);
    auto first = file->drawPage(1, 120, 160, true).bitmap;
    ASSERT_TRUE(first);
    const uint8_t* memory = first->data();
    const auto fresh = file->drawPage(2, 120, 160, true).bitmap;
    ASSERT_TRUE(fresh);
    const size_t bytes = first->bytesPerRow() * size_t(first->height());
    first.reset();
    // Memory freed meanwhile would go to the next allocation of its size.
    const std::vector<uint8_t> elsewhere(bytes, 1);
    const auto reused = file->drawPage(2, 120, 160, true).bitmap;
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->data(), memory);
    ASSERT_EQ(reused->width(), fresh->width());
    ASSERT_EQ(reused->height(), fresh->height());
    EXPECT_EQ(std::memcmp(reused->data(), fresh->data(), fresh->bytesPerRow() * size_t(fresh->height())), 0);
}

// An opening made on a thread of its own answers on the main loop, never
// within the call; one ended before its answer (its asker gone) ends its
// drawing process at once and answers nothing.
TEST_F(PdfHelperClientTest, AnOpeningOffTheMainThreadAnswersOnTheLoopOrEndsWithItsAsker) {
    using Status = PdfHelperClient::OpenStatus;
    auto& loop = platform::RunLoop::main();
    const std::string notPdf = documents() + "/notes.pdf";
    std::ofstream(notPdf) << "not a PDF";
    struct Case {
        std::string path;
        Status status;
        int pages;
    };
    const Case cases[] = {
        {write("three.pdf", quilltest::numberedPdfPages(3)), Status::Opened, 3},
        {notPdf, Status::Unreadable, -1},
        {documents() + "/missing.pdf", Status::Unreadable, -1},
    };
    for (const auto& c : cases) {
        std::optional<Status> got;
        int pages = 0;
        auto opening = platform::PdfOpening::start(c.path, std::nullopt, [&](auto file, Status status) {
            got = status;
            pages = file ? file->pageCount() : -1;
        });
        EXPECT_FALSE(got) << c.path;
        EXPECT_TRUE(opening->isPending()) << c.path;
        ASSERT_TRUE(loop.runUntil([&] { return got.has_value(); }, 20.0)) << c.path;
        EXPECT_EQ(*got, c.status) << c.path;
        EXPECT_EQ(pages, c.pages) << c.path;
        EXPECT_FALSE(opening->isPending());
    }
    EXPECT_EQ(platform::PdfOpening::pendingCount(), 0u);

    // Ended before its answer: had the drawing process been left to run out
    // of time on the file's sections, the file would be known unreadable.
    const std::string costly = documents() + "/chained.pdf";
    std::ofstream(costly, std::ios::binary) << quilltest::pdfOfChainedSections(300000);
    bool answered = false;
    {
        auto asker = std::make_shared<int>(0);
        auto opening = platform::PdfOpening::start(costly, std::nullopt, [&answered, asker](auto, Status) {
            answered = true;
        });
        asker.reset();
    }
    EXPECT_EQ(platform::PdfOpening::pendingCount(), 0u);
    ASSERT_TRUE(loop.runUntil([] { return platform::WorkerThread::liveCount() == 0; }, 20.0));
    loop.runUntilIdle();
    EXPECT_FALSE(answered);
    Status status = Status::Opened;
    bool known = true;
    EXPECT_FALSE(PdfHelperClient::existingShared(costly, std::nullopt, &status, &known));
    EXPECT_FALSE(known) << "ended, not run out";
}

TEST_F(PdfHelperClientTest, AHostilePageFailsAloneAndIsNotTriedAgain) {
    auto file = PdfHelperClient::open(hostile(), std::nullopt);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->pageCount(), 4);
    ASSERT_TRUE(file->drawPage(1, 200, 200, true).bitmap);
    // Gigabytes of saved states: the process meets its memory bound.
    const auto saves = file->drawPage(2, 200, 200, true);
    EXPECT_FALSE(saves.bitmap);
    EXPECT_TRUE(saves.text.empty());
    // The next page comes from a new process on the same file.
    const auto fourth = file->drawPage(4, 200, 200, true);
    ASSERT_TRUE(fourth.bitmap);
    EXPECT_NE(fourth.text.find("Page 4"), std::string::npos);
    // The page that ended a process fails at once from now on.
    EXPECT_FALSE(file->drawPage(2, 64, 64, false).bitmap);
    EXPECT_TRUE(file->drawPage(1, 64, 64, false).bitmap);
}

TEST_F(PdfHelperClientTest, AStoppedDrawingEndsAtOnceAndTheNextPageIsDrawn) {
    auto file = PdfHelperClient::open(hostile(), std::nullopt);
    ASSERT_TRUE(file);
    // An hour of nested forms, stopped (as when the reader closes).
    auto drawing = std::async(std::launch::async, [&] { return file->drawPage(3, 200, 200, false); });
    ASSERT_EQ(drawing.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    file->stop();
    ASSERT_EQ(drawing.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(drawing.get().bitmap);
    // Stopped is not failed: the page may be drawn again, and others are.
    EXPECT_TRUE(file->drawPage(4, 100, 100, false).bitmap);
    file->close();
    EXPECT_FALSE(file->drawPage(1, 100, 100, false).bitmap);
}

// The pages a reader lists ahead are drawn once, in its order, and answered
// from there; a page that left the list is not drawn at the list's size.
TEST_F(PdfHelperClientTest, PagesListedAheadAreDrawnOnceAndThoseThatLeftTheListAreNot) {
    auto file = PdfHelperClient::open(write("six.pdf", quilltest::numberedPdfPages(6)), std::nullopt);
    ASSERT_TRUE(file);
    file->setPagesAhead({3, 4, 2}, 200, 300);
    // Asked for while the drawing ahead runs on another thread: one drawing.
    auto ahead = std::async(std::launch::async, [&] { file->drawPagesAhead(); });
    const auto four = file->drawPage(4, 200, 300, true);
    ahead.get();
    ASSERT_TRUE(four.bitmap);
    EXPECT_NE(four.text.find("Page 4"), std::string::npos);
    EXPECT_EQ(file->drawPage(4, 200, 300, true).bitmap, four.bitmap);
    const auto three = file->drawPage(3, 200, 300, true);
    ASSERT_TRUE(three.bitmap);
    EXPECT_EQ(file->drawPage(3, 200, 300, true).bitmap, three.bitmap);

    // Page 6 is not listed: at the list's size it is not drawn, at another
    // size or without its text (a thumbnail) it is.
    EXPECT_FALSE(file->drawPage(6, 200, 300, true).bitmap);
    EXPECT_TRUE(file->drawPage(6, 100, 100, true).bitmap);
    EXPECT_TRUE(file->drawPage(6, 200, 300, false).bitmap);

    // A new list drops what left it; a listed page asked for with no drawing
    // ahead running is drawn by the asker and kept.
    file->setPagesAhead({5, 4}, 200, 300);
    EXPECT_FALSE(file->drawPage(3, 200, 300, true).bitmap);
    EXPECT_EQ(file->drawPage(4, 200, 300, true).bitmap, four.bitmap);
    const auto five = file->drawPage(5, 200, 300, true);
    ASSERT_TRUE(five.bitmap);
    EXPECT_EQ(file->drawPage(5, 200, 300, true).bitmap, five.bitmap);

    // Stopped (the reader closed): the list is gone.
    file->stop();
    const auto again = file->drawPage(5, 200, 300, true);
    ASSERT_TRUE(again.bitmap);
    EXPECT_NE(again.bitmap, five.bitmap);
    EXPECT_TRUE(file->drawPage(3, 200, 300, true).bitmap);
}

// A hostile page listed ahead fails alone: the pages after it are drawn, and
// its asker is answered at once. A costly page that leaves the list is given
// up, and a stop ends the drawing ahead under way.
TEST_F(PdfHelperClientTest, AHostilePageListedAheadFailsAloneOrIsGivenUpWhenItLeavesTheList) {
    auto file = PdfHelperClient::open(hostile(), std::nullopt);
    ASSERT_TRUE(file);
    file->setPagesAhead({2, 4}, 200, 200);
    file->drawPagesAhead();
    EXPECT_FALSE(file->drawPage(2, 200, 200, true).bitmap);
    const auto four = file->drawPage(4, 200, 200, true);
    ASSERT_TRUE(four.bitmap);
    EXPECT_EQ(file->drawPage(4, 200, 200, true).bitmap, four.bitmap);

    // An hour of nested forms, given up as soon as the list leaves it: the
    // page listed now is drawn by a new process.
    file->setPagesAhead({3}, 200, 200);
    auto forms = std::async(std::launch::async, [&] { file->drawPagesAhead(); });
    ASSERT_EQ(forms.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    file->setPagesAhead({1}, 200, 200);
    ASSERT_EQ(forms.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    const auto first = file->drawPage(1, 200, 200, true);
    ASSERT_TRUE(first.bitmap);
    EXPECT_EQ(file->drawPage(1, 200, 200, true).bitmap, first.bitmap);

    // Listed first again, then the drawing ahead stopped.
    file->setPagesAhead({3, 1}, 200, 200);
    auto ahead = std::async(std::launch::async, [&] { file->drawPagesAhead(); });
    ASSERT_EQ(ahead.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    file->stop();
    ASSERT_EQ(ahead.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_TRUE(file->drawPage(1, 200, 200, true).bitmap);
}

TEST_F(PdfHelperClientTest, TheDrawingProcessIsConfined) {
    const std::string secret = documents() + "/secret.txt";
    std::ofstream(secret) << "of the user";
    const int document = ::open(secret.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(document, 0);
    const std::string made = documents() + "/made.txt";
    // The child does nothing but system calls after it confines itself.
    const pid_t child = ::fork();
    if (child == 0) {
        int faults = platform::PdfSandbox::confine(0) ? 0 : 1;
        // The container is out of reach: only the descriptor handed over reads.
        if (::open(secret.c_str(), O_RDONLY) >= 0) faults |= 2;
        char byte = 0;
        if (::pread(document, &byte, 1, 0) != 1) faults |= 4;
        // Nothing is made anywhere, not even where the user could.
        if (::open(made.c_str(), O_WRONLY | O_CREAT, 0600) >= 0) faults |= 8;
        // The system's fonts and libraries stay readable.
        if (::open("/usr/share", O_RDONLY | O_DIRECTORY) < 0) faults |= 16;
        // Memory is bounded.
        rlimit memory{};
        ::getrlimit(RLIMIT_AS, &memory);
        if (memory.rlim_cur > platform::PdfSandbox::kMemoryBytes) faults |= 32;
        // Processor time is bounded for good: a message's allowance stays
        // under the hard limit, which cannot be raised again, even by root.
        platform::PdfSandbox::allowCpuSeconds(5);
        rlimit cpu{};
        ::getrlimit(RLIMIT_CPU, &cpu);
        if (cpu.rlim_max == RLIM_INFINITY || cpu.rlim_max > rlim_t(platform::PdfSandbox::kCpuSeconds) ||
            cpu.rlim_cur > cpu.rlim_max)
            faults |= 64;
        const rlimit unbounded{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_CPU, &unbounded) == 0) faults |= 128;
        _exit(faults);
    }
    ::close(document);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(made));
}

}  // namespace
