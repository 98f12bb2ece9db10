/*
 * Checks where the print renderer places one picture on a sheet, using plain numbers instead of a
 * printer. The paper, the printable area and the picture are set first, and renderPage then
 * returns the images with their rectangles in paper coordinates.
 */
#include "media/PrintPicturePageRenderer.h"

#include <gtest/gtest.h>

#include "platform/imaging/UIImage.h"

using namespace platform;

TEST(PrintPicturePageRendererTest, OnePictureFitsASheetWithMarginsAndFillsABorderlessOne) {
    struct Case {
        const char* name;
        Rect paper, printable;
        Size picture;
        Rect drawn;
    };
    const Rect a4(0, 0, 600, 800);
    const std::vector<Case> cases{
        // Fitted to the printable width, centred on the paper.
        {"landscape with margins", a4, Rect(50, 50, 500, 700), Size{400, 200}, Rect(50, 275, 500, 250)},
        // Margins that are not even still centre on the paper.
        {"portrait with margins", a4, Rect(20, 10, 500, 700), Size{100, 400}, Rect(212.5, 50, 175, 700)},
        // The larger scale: the sheet is filled and the sides are cut.
        {"landscape borderless", a4, a4, Size{400, 200}, Rect(-500, 0, 1600, 800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintPicturePageRenderer renderer;
        renderer.setPaperRect(c.paper);
        renderer.setPrintableRect(c.printable);
        renderer.setImageToPrint(std::make_shared<UIImage>("picture", c.picture));
        EXPECT_EQ(renderer.numberOfPages(), 1);
        auto page = renderer.renderPage(0);
        ASSERT_EQ(page.size(), 1u);
        EXPECT_EQ(page[0].image, renderer.imageToPrint());
        EXPECT_EQ(page[0].rect, c.drawn);
    }
}

TEST(PrintPicturePageRendererTest, NoPictureOrOneWithoutPixelsDrawsNothing) {
    PrintPicturePageRenderer renderer;
    renderer.setPaperRect(Rect(0, 0, 600, 800));
    renderer.setPrintableRect(Rect(50, 50, 500, 700));
    EXPECT_TRUE(renderer.renderPage(0).empty());
    // A single zero side is enough to draw nothing; dividing by it would give no usable scale.
    for (const Size& empty : {Size{0, 0}, Size{0, 100}, Size{100, 0}}) {
        renderer.setImageToPrint(std::make_shared<UIImage>("empty", empty));
        EXPECT_TRUE(renderer.renderPage(0).empty());
    }
}
