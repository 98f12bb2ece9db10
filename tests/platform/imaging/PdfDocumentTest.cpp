// The reader's document object: made only for PDF files, its identifier,
// its page kept in range, and its state saved per identifier.
#include <gtest/gtest.h>

#include <fstream>

#include "PdfFixtures.h"
#include "TestContainer.h"
#include "platform/imaging/PdfDocument.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"

namespace {

using platform::PdfDocument;

// Exercises the reader's document object on PDF files written into the container's documents
// directory. A test writes a file with write(), opens it by path, and reads back its page,
// identifier or saved state. State passes from one document object to the next only through
// saveState(), so the tests open the same path a second time to see what was kept.
class PdfDocumentTest : public quilltest::TestContainer {
protected:
    // Answers the full path, ready for withDocumentFilePath. With withId false the file carries no
    // PDF identifier and the document has to derive one.
    std::string write(const std::string& name, int pages, bool withId = true) {
        std::string p = documents() + "/" + name;
        EXPECT_TRUE(quilltest::writePdf(p, quilltest::numberedPdfPages(pages), withId));
        return p;
    }
};

TEST_F(PdfDocumentTest, MadeOnlyForReadablePdf) {
    // A name ending in .pdf is not enough: this file exists with other content, the next one does
    // not exist, and both must give no document.
    std::ofstream(documents() + "/notes.pdf") << "not a PDF";
    EXPECT_FALSE(PdfDocument::withDocumentFilePath(documents() + "/notes.pdf", std::nullopt));
    EXPECT_FALSE(PdfDocument::withDocumentFilePath(documents() + "/none.pdf", std::nullopt));

    auto document = PdfDocument::withDocumentFilePath(write("ten.pdf", 10), std::nullopt);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 10);
    EXPECT_EQ(document->pageNumber(), 1);
    EXPECT_EQ(document->fileURL(), documents() + "/ten.pdf");
    // 32 characters when the file carries its own identifier; a derived one has 64.
    EXPECT_EQ(document->guid().size(), 32u);
    EXPECT_GT(document->fileSize(), 0u);
    EXPECT_FALSE(document->lastOpen());
}

TEST_F(PdfDocumentTest, WrongPasswordGivesNoPages) {
    const std::string plain = write("plain.pdf", 2);
    const std::string locked = documents() + "/locked.pdf";
    ASSERT_TRUE(quilltest::encryptPdfCopy(plain, locked, "sesame"));
    // Unlike an unreadable file, a wrong password still gives an object, but one with no pages
    // whose state cannot be saved.
    auto none = PdfDocument::withDocumentFilePath(locked, std::string("nope"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->pageCount(), 0);
    EXPECT_FALSE(none->saveState());
    auto open = PdfDocument::withDocumentFilePath(locked, std::string("sesame"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->pageCount(), 2);
    EXPECT_EQ(open->password(), std::optional<std::string>("sesame"));
    // The identifier does not depend on the password, so both objects refer to the same saved
    // state.
    EXPECT_EQ(open->guid(), none->guid());
}

TEST_F(PdfDocumentTest, IdentifierWithoutPdfIdIsADigestOfTheFileFacts) {
    // Both files are written from the same page description, so the identifier has to take in more
    // than the pages to tell them apart.
    auto first = PdfDocument::withDocumentFilePath(write("a.pdf", 1, false), std::nullopt);
    auto second = PdfDocument::withDocumentFilePath(write("b.pdf", 1, false), std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->guid().size(), 64u);
    EXPECT_NE(first->guid(), second->guid());
    // An unchanged file must give the same identifier at each opening, or its saved state would
    // not be found again.
    auto again = PdfDocument::withDocumentFilePath(documents() + "/a.pdf", std::nullopt);
    EXPECT_EQ(again->guid(), first->guid());
}

TEST_F(PdfDocumentTest, PageStaysInRange) {
    auto document = PdfDocument::withDocumentFilePath(write("three.pdf", 3), std::nullopt);
    ASSERT_TRUE(document);
    // The page is clamped to 1..3. INT64_MAX also catches narrowing before the clamp: cut to 32
    // bits it would be -1 and end at page 1 instead of 3.
    for (auto [asked, kept] : {std::pair<int64_t, int64_t>{2, 2}, {0, 1}, {-5, 1}, {3, 3}, {4, 3}, {INT64_MAX, 3}}) {
        document->setPageNumber(asked);
        EXPECT_EQ(document->pageNumber(), kept) << asked;
    }
}

TEST_F(PdfDocumentTest, SavedStateComesBackPerIdentifier) {
    const std::string ten = write("ten.pdf", 10);
    const std::string three = write("three.pdf", 3);
    auto document = PdfDocument::withDocumentFilePath(ten, std::nullopt);
    document->setPageNumber(7);
    const platform::Date when(1.9e9);
    document->setLastOpen(when);
    ASSERT_TRUE(document->saveState());
    // Both documents save to the one state file, so this save must leave the entry of ten.pdf in
    // place.
    auto other = PdfDocument::withDocumentFilePath(three, std::nullopt);
    other->setPageNumber(2);
    ASSERT_TRUE(other->saveState());

    auto reopened = PdfDocument::withDocumentFilePath(ten, std::nullopt);
    EXPECT_EQ(reopened->pageNumber(), 7);
    ASSERT_TRUE(reopened->lastOpen());
    EXPECT_DOUBLE_EQ(reopened->lastOpen()->timeIntervalSince1970(), 1.9e9);
    EXPECT_EQ(PdfDocument::withDocumentFilePath(three, std::nullopt)->pageNumber(), 2);

    // A damaged state file is ignored, and replaced at the next save.
    ASSERT_TRUE(platform::FileManager::writeAtomically(PdfDocument::stateFilePath(), std::string_view("garbage")));
    // With the state unreadable, the document starts at page 1 as if never opened, not at the
    // saved 7.
    auto fresh = PdfDocument::withDocumentFilePath(ten, std::nullopt);
    EXPECT_EQ(fresh->pageNumber(), 1);
    fresh->setPageNumber(4);
    EXPECT_TRUE(fresh->saveState());
    EXPECT_EQ(PdfDocument::withDocumentFilePath(ten, std::nullopt)->pageNumber(), 4);
}

TEST_F(PdfDocumentTest, UpdatePropertiesReadsTheFileAgain) {
    const std::string path = write("grows.pdf", 2);
    auto document = PdfDocument::withDocumentFilePath(path, std::nullopt);
    document->setPageNumber(2);
    ASSERT_TRUE(quilltest::writePdf(path, quilltest::numberedPdfPages(6)));
    // Page 2 still lies within the six new pages, so it must survive the second reading.
    document->updateProperties();
    EXPECT_EQ(document->pageCount(), 6);
    EXPECT_EQ(document->pageNumber(), 2);
    // Replaced by something unreadable: the document keeps what it had.
    std::ofstream(path, std::ios::trunc) << "gone";
    document->updateProperties();
    EXPECT_EQ(document->pageCount(), 6);
}

}  // namespace
