// PDF files through poppler: opening (plain, encrypted, damaged, not a PDF),
// drawing a page within a bounded size, text and link areas.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>

#include "PdfFixtures.h"
#include "TestContainer.h"
#include "TestEnvironment.h"
#include "platform/pdf/PdfFile.h"

namespace {

using platform::PdfFile;
using quilltest::PdfFixtureLink;
using quilltest::PdfFixturePage;

// Runs PdfFile over files made on the spot: each is opened with or without a password, then asked
// for its page count, text, drawings and links. Fixtures are described as PdfFixturePage values
// and turned into files by write(), or given byte for byte through writeBytes() where the file has
// to be damaged. Page numbers start at 1, and a page out of range gives an empty answer, not an
// error.
class PdfFileTest : public quilltest::TestContainer {
protected:
    std::string path(const std::string& name) const { return documents() + "/" + name; }
    std::string write(const std::string& name, const std::vector<PdfFixturePage>& pages) {
        std::string p = path(name);
        EXPECT_TRUE(quilltest::writePdf(p, pages));
        return p;
    }
    // Binary mode and the string's own length keep zero bytes intact. The temporary stream closes
    // at the end of the statement, so the file is complete before it is opened for reading.
    static void writeBytes(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Pixels that are not the white paper.
    static int inkedPixels(const PdfFile::Pixels& b) {
        int inked = 0;
        // Each comparison adds 0 or 1. Paper means opaque white, so a pixel left transparent would
        // count as ink too.
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) inked += b.pixel(x, y) != 0xffffffffu;
        return inked;
    }
};

// Has qpdf judge the fixtures, so that a failure in the other tests can be put down to the reader
// and not to a malformed file.
TEST_F(PdfFileTest, FixturesAreValidPdf) {
    using K = PdfFixtureLink::Kind;
    auto linked = quilltest::numberedPdfPages(3);
    // Each link gives its kind, target, page number, then x, y, width and height in points from
    // the page's bottom left corner. Links that name no page of this file leave the number at 0.
    linked[0].links = {{K::Uri, "https://example.org/a", 0, 72, 700, 200, 20},
                       {K::Uri, "www.example.org", 0, 72, 650, 200, 20},
                       {K::Uri, "javascript:alert(1)", 0, 72, 600, 200, 20},
                       {K::GoTo, "", 3, 72, 550, 200, 20},
                       {K::Named, "third", 3, 72, 500, 200, 20},
                       {K::Launch, "/bin/sh", 0, 72, 450, 200, 20},
                       {K::RemoteGoTo, "other.pdf", 0, 72, 400, 200, 20}};
    const std::pair<const char*, std::vector<PdfFixturePage>> fixtures[] = {
        {"one.pdf", quilltest::numberedPdfPages(1)},  {"two.pdf", quilltest::numberedPdfPages(2)},
        {"three.pdf", quilltest::numberedPdfPages(3)}, {"ten.pdf", quilltest::numberedPdfPages(10)},
        {"links.pdf", linked},
    };
    for (const auto& [name, pages] : fixtures) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(quilltest::qpdfAccepts(write(name, pages)));
    }
    // Needs links.pdf from the loop above, so this step has to come after it.
    ASSERT_TRUE(quilltest::encryptPdfCopy(path("links.pdf"), path("locked.pdf"), "sesame"));
    EXPECT_TRUE(quilltest::qpdfAccepts(path("locked.pdf"), "sesame"));
    EXPECT_FALSE(quilltest::qpdfAccepts(path("locked.pdf"), "wrong"));
}

TEST_F(PdfFileTest, OpensCountsAndReadsText) {
    auto pages = quilltest::numberedPdfPages(3);
    // Only page 2 gets lines of its own; page 3 keeps the numbered text that is looked for below.
    pages[1].lines = {"Welcome to Quillmere", "second line"};
    auto file = PdfFile::open(write("three.pdf", pages), std::nullopt);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->pageCount(), 3);
    EXPECT_FALSE(file->isEncrypted());
    EXPECT_NE(file->pageText(2).find("Welcome to Quillmere"), std::string::npos);
    EXPECT_NE(file->pageText(3).find("Page 3"), std::string::npos);
    EXPECT_EQ(file->pageText(4), "");
    ASSERT_TRUE(file->pdfId());
    EXPECT_EQ(file->pdfId()->size(), 32u);
    EXPECT_DOUBLE_EQ(file->pageSize(1).width, 612);
    EXPECT_DOUBLE_EQ(file->pageSize(1).height, 792);
    // Page 0 does not exist, and its size comes back as zero.
    EXPECT_EQ(file->pageSize(0).width, 0);
}

// The text taken while a page is drawn reads as the page's text read alone,
// at any size and turn, for the file's own pages and for a page of lines.
TEST_F(PdfFileTest, TextTakenWhileDrawingIsThePagesText) {
    // Three shapes with text: an upright page with an empty line in the middle, the same lines on
    // a page turned by 90 degrees, and a narrow page of 300 x 2000 points.
    auto pages = quilltest::numberedPdfPages(3);
    pages[0].lines = {"Welcome to Quillmere", "", "second line", "third line, a little longer than the rest"};
    pages[1].lines = pages[0].lines;
    pages[1].rotate = 90;
    pages[2].width = 300;
    pages[2].height = 2000;
    const std::string lines = write("lines.pdf", pages);
    for (const std::string& file : {lines, quilltest::sourceDir() + "/resources/TarnWell.pdf"}) {
        auto pdf = PdfFile::open(file, std::nullopt);
        ASSERT_TRUE(pdf) << file;
        for (int page = 1; page <= pdf->pageCount(); ++page) {
            // The text read alone is the reference for every drawing below. It must not be empty,
            // or two empty strings would pass as equal.
            const std::string alone = pdf->pageText(page);
            EXPECT_FALSE(alone.empty()) << file << " page " << page;
            // The sizes run from a thumbnail to a large drawing. The 300 x 2000 page fitted into
            // 96 x 96 is only about 14 pixels wide, yet its text must come out whole.
            for (const auto& [w, h] : {std::pair{96, 96}, std::pair{375, 485}, std::pair{2048, 2048}}) {
                SCOPED_TRACE(file + " page " + std::to_string(page) + " at " + std::to_string(w));
                const auto drawing = pdf->drawPage(page, w, h, true);
                ASSERT_TRUE(drawing.pixels);
                EXPECT_EQ(drawing.text, alone);
                // The last argument asks for the text; without it the drawing carries none.
                EXPECT_TRUE(pdf->drawPage(page, w, h, false).text.empty());
            }
        }
    }
    // Page 2 is the turned one: its line must read as one run of words, which comparing the two
    // readings with each other would not show.
    EXPECT_NE(PdfFile::open(lines, std::nullopt)->pageText(2).find("third line, a little longer"), std::string::npos);
}

TEST_F(PdfFileTest, UnreadableFilesOpenNothing) {
    // Cut to a third below, the file keeps its header but loses its end, where a PDF has its
    // trailer.
    const std::string whole = quilltest::pdfBytes(quilltest::numberedPdfPages(2));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The explicit length 12 is needed for the zero byte: 3 bytes before the magic, 8 of
    // "%PDF-1.4" and the newline. Without it the string would end after "ab".
    const Case cases[] = {
        {"text.pdf", "just some text, no PDF header\n"},
        {"empty.pdf", ""},
        {"zero-before-magic.pdf", std::string("ab\0%PDF-1.4\n", 12)},
        {"truncated.pdf", whole.substr(0, whole.size() / 3)},
        {"header-only.pdf", "%PDF-1.7\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(c.name), c.bytes);
        // Starts at the opposite value, so that Unreadable can only come from open() having set
        // it.
        PdfFile::OpenStatus status = PdfFile::OpenStatus::Opened;
        EXPECT_FALSE(PdfFile::open(path(c.name), std::nullopt, &status));
        EXPECT_EQ(status, PdfFile::OpenStatus::Unreadable);
    }
    EXPECT_FALSE(PdfFile::open(path("missing.pdf"), std::nullopt));
    EXPECT_FALSE(PdfFile::open(documents(), std::nullopt));
    // A pipe is not read at all (reading it would wait for a writer).
    ASSERT_EQ(::mkfifo(path("pipe.pdf").c_str(), 0600), 0);
        EXPECT_FALSE(PdfFile::open(path("pipe.pdf"), std::nullopt));
}

TEST_F(PdfFileTest, EncryptedFileOpensOnlyWithItsPassword) {
    const std::string plain = write("plain.pdf", quilltest::numberedPdfPages(2));
    ASSERT_TRUE(quilltest::encryptPdfCopy(plain, path("locked.pdf"), "sesame"));

    // No password, an empty one, and the right word with a different capital must all leave the
    // file locked.
    for (const std::optional<std::string>& wrong : {std::optional<std::string>(), std::optional<std::string>(""),
                                                     std::optional<std::string>("Sesame")}) {
        PdfFile::OpenStatus status = PdfFile::OpenStatus::Opened;
        auto file = PdfFile::open(path("locked.pdf"), wrong, &status);
        // A locked file gives an object, unlike an unreadable one, so that unlock() can be tried
        // on it later. Until then its pages count as absent.
        ASSERT_TRUE(file);
        EXPECT_EQ(status, PdfFile::OpenStatus::Locked);
        EXPECT_TRUE(file->isLocked());
        EXPECT_EQ(file->pageCount(), 0);
        EXPECT_FALSE(file->renderPage(1, 100, 100));
        EXPECT_EQ(file->pageText(1), "");
        EXPECT_TRUE(file->pageLinks(1).empty());
    }

    // Starts at Locked, so that Opened proves the status was written.
    PdfFile::OpenStatus status = PdfFile::OpenStatus::Locked;
    auto file = PdfFile::open(path("locked.pdf"), std::string("sesame"), &status);
    ASSERT_TRUE(file);
    EXPECT_EQ(status, PdfFile::OpenStatus::Opened);
    EXPECT_TRUE(file->isEncrypted());
    EXPECT_EQ(file->pageCount(), 2);
    EXPECT_NE(file->pageText(2).find("Page 2"), std::string::npos);

    // The other way in: open without a password, then unlock the same object. A wrong try must not
    // spoil the right one after it.
    auto later = PdfFile::open(path("locked.pdf"), std::nullopt);
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->unlock("wrong"));
    EXPECT_TRUE(later->unlock("sesame"));
    EXPECT_EQ(later->pageCount(), 2);
    // Ink on the page shows that the content itself was decrypted, not just the page count.
    auto inked = later->renderPage(1, 200, 200);
    ASSERT_TRUE(inked);
    EXPECT_GT(inkedPixels(*inked), 0);
}

TEST_F(PdfFileTest, PageIsDrawnWithinTheAskedBox) {
    auto file = PdfFile::open(write("one.pdf", quilltest::numberedPdfPages(1)), std::nullopt);
    ASSERT_TRUE(file);
    // The smaller scale decides: 306 / 612 = 0.5 for the width against 1000 / 792, about 1.26, for
    // the height.
    auto bitmap = file->renderPage(1, 306, 1000);
    ASSERT_TRUE(bitmap);
    // Letter proportions fitted by width: 306 x 396.
    EXPECT_EQ(bitmap->width, 306);
    EXPECT_NEAR(bitmap->height, 396, 1);
    EXPECT_GT(inkedPixels(*bitmap), 20);
    // The far corner must be white, which shows that the paper is filled right to the edge of the
    // bitmap.
    EXPECT_EQ(bitmap->pixel(bitmap->width - 1, bitmap->height - 1), 0xffffffffu);
    EXPECT_FALSE(file->renderPage(2, 100, 100));
    EXPECT_FALSE(file->renderPage(0, 100, 100));
    EXPECT_FALSE(file->renderPage(1, 0, 100));
}

TEST_F(PdfFileTest, HugePageBoxIsScaledIntoTheBound) {
    // 14400 points square at 72 dots per inch would already be 200 million
    // pixels; a box a thousand times larger would be gigabytes.
    std::vector<PdfFixturePage> pages(2);
    pages[0].width = pages[0].height = 14400;
    pages[1].width = 1.0e6;
    pages[1].height = 2.0e6;
    auto file = PdfFile::open(write("huge.pdf", pages), std::nullopt);
    ASSERT_TRUE(file);
    // Asked for any size, the drawing stays within the bound.
    auto bounded = file->renderPage(2, 1 << 30, 1 << 30);
    ASSERT_TRUE(bounded);
    // Page 2 is twice as high as wide, so its height reaches the bound first and the width stays
    // below it.
    EXPECT_EQ(bounded->height, PdfFile::kMaxRenderSide);
    EXPECT_LE(bounded->width, PdfFile::kMaxRenderSide);
    // A small box is met exactly even for a huge page: 14400 points go into 300 pixels on both
    // sides.
    auto small = file->renderPage(1, 300, 300);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 300);
    EXPECT_EQ(small->height, 300);
}

TEST_F(PdfFileTest, LinksLeadToUrisAndPagesOnly) {
    auto pages = quilltest::numberedPdfPages(3);
    using K = PdfFixtureLink::Kind;
    // Seven links go in and five come out: the Launch and RemoteGoTo ones are dropped.
    pages[0].links = {
        {K::Uri, "https://example.org/a?b=c", 0, 72, 700, 200, 20},
        {K::Uri, "www.example.org", 0, 72, 650, 200, 20},
        {K::Uri, "javascript:alert(1)", 0, 72, 600, 200, 20},
        {K::GoTo, "", 3, 72, 550, 200, 20},
        {K::Named, "third", 3, 72, 500, 200, 20},
        {K::Launch, "/bin/sh", 0, 72, 450, 200, 20},
        {K::RemoteGoTo, "other.pdf", 0, 72, 400, 200, 20},
    };
    auto file = PdfFile::open(write("links.pdf", pages), std::nullopt);
    ASSERT_TRUE(file);
    auto links = file->pageLinks(1);
    ASSERT_EQ(links.size(), 5u);
    // Sorting by distance from the top brings back the order of the list above, whatever order the
    // links are returned in: bottom edges at 700, 650 and 600 give y of 72, 122 and 172.
    std::sort(links.begin(), links.end(), [](auto& a, auto& b) { return a.y < b.y; });
    EXPECT_EQ(links[0].uri, "https://example.org/a?b=c");
    // poppler itself puts "http://" before a "www." link without a scheme.
    EXPECT_EQ(links[1].uri, "http://www.example.org");
    // The address is passed on as written, whatever its scheme; pageLinks() does not filter by it.
    EXPECT_EQ(links[2].uri, "javascript:alert(1)");
    EXPECT_EQ(links[3].kind, PdfFile::Link::Kind::Page);
    EXPECT_EQ(links[3].page, 3);
    // The named destination "third" arrives already resolved to its page number, just like the
    // direct link before it.
    EXPECT_EQ(links[4].kind, PdfFile::Link::Kind::Page);
    EXPECT_EQ(links[4].page, 3);
    // Top-left origin: the first link lies 792 - 720 = 72 points from the top.
    EXPECT_NEAR(links[0].y, 72, 0.5);
    EXPECT_NEAR(links[0].x, 72, 0.5);
    EXPECT_NEAR(links[0].width, 200, 0.5);
    EXPECT_NEAR(links[0].height, 20, 0.5);
    // A page without links and a page beyond the end give the same empty list.
    EXPECT_TRUE(file->pageLinks(2).empty());
    EXPECT_TRUE(file->pageLinks(9).empty());
}

// A link's area is given as the page is shown: on a turned page it turns with
// it (the page is 600 x 800 in the file, the link 200 x 50 at 100, 700 from
// its bottom left).
TEST_F(PdfFileTest, LinkAreasTurnWithTheirPage) {
    // The turn of the page in degrees clockwise, and the area expected for the link on the shown
    // page, measured from its top left.
    struct Case {
        int rotate;
        double x, y, width, height;
    };
    // Unturned, the link's top lies at 800 - 750 = 50, so it spans x 100..300 and y 50..100. A
    // quarter turn puts x at 800 - 100 = 700 and y at 100, with width and height swapped. A half
    // turn gives 600 - 300 = 300 and 800 - 100 = 700. At 270 degrees x is 50 and y is 600 - 300 =
    // 300.
    const Case cases[] = {
        {0, 100, 50, 200, 50},
        {90, 700, 100, 50, 200},
        {180, 300, 700, 200, 50},
        {270, 50, 300, 50, 200},
    };
    // One page for each case, matched by index, so this count has to follow the length of the
    // table.
    std::vector<quilltest::PdfFixturePage> pages(4);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].width = 600;
        pages[i].height = 800;
        pages[i].rotate = cases[i].rotate;
        pages[i].links = {{PdfFixtureLink::Kind::Uri, "https://example.org/", 0, 100, 700, 200, 50}};
    }
    auto file = PdfFile::open(write("turned.pdf", pages), std::nullopt);
    ASSERT_TRUE(file);
    for (size_t i = 0; i < pages.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.rotate);
        // The index counts from 0, pages from 1.
        auto links = file->pageLinks(static_cast<int>(i) + 1);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_NEAR(links[0].x, c.x, 0.5);
        EXPECT_NEAR(links[0].y, c.y, 0.5);
        EXPECT_NEAR(links[0].width, c.width, 0.5);
        EXPECT_NEAR(links[0].height, c.height, 0.5);
    }
}

}  // namespace
