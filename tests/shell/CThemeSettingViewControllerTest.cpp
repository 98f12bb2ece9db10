// The pad's theme picker: user pictures and their numbering, the tile strip
// and its limit, choosing, adding and deleting pictures, the popover of the
// photo library, the conversion of older theme files and the framework's
// theme icon.
#include "shell/CThemeSettingViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <sys/stat.h>

#include "ShellTestSupport.h"
#include "TestContainer.h"
#include "core/CPathManager.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Bundle.h"
#include "platform/services/FileManager.h"
#include "platform/services/PropertyList.h"
#include "platform/services/UserDefaults.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/ui/InterfaceFile.h"

using platform::Bitmap;
using platform::FileManager;
using platform::RunLoop;
using platform::UIImage;
using platform::UserDefaults;

namespace {
// User-defaults key of the chosen theme. The tests read it through storedTheme() and also write it
// directly, to play the part of an earlier run.
constexpr const char* kThemeKey = CThemeSettingViewController::kThemeImagePathKey;

// The colour is packed as 0xRRGGBBAA, but its low byte is ignored and alpha is fixed at 255. So
// 0xff0000ff is opaque red, and plain 0 gives opaque black rather than a clear picture.
std::shared_ptr<UIImage> pictureOf(int width, int height, uint32_t color) {
    auto pixels = Bitmap::create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels->row(y) + x * 4;
            // Storing into a uint8_t keeps the low eight bits of each shift: 0x00ff00ff is written
            // as 0, 255, 0.
            p[0] = color >> 24, p[1] = color >> 16, p[2] = color >> 8, p[3] = 255;
        }
    }
    return UIImage::imageWithCGImage(pixels);
}

// A failed ASSERT leaves only this helper, which is also why it must return void. The calling test
// is marked as failed but runs on without the file.
void writePng(const std::string& path, uint32_t color, int width = 40, int height = 30) {
    ASSERT_TRUE(FileManager::writeAtomically(path, *platform::ImageEncoder::PNGRepresentation(*pictureOf(width, height, color))));
}

// Runs the main loop until the condition holds; other threads (the decode
// pool, the picture store) work in real time meanwhile.
bool waitFor(const std::function<bool()>& condition) {
    // The steady clock keeps the limit independent of changes to the wall clock. Thirty seconds is
    // only the bound for a failing run: a condition that already holds returns at once, without
    // running the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The loop runs in slices of 0.05 so that the deadline is looked at again even when no
        // event arrives.
        RunLoop::main().runUntil(condition, 0.05);
    }
    return true;
}

// Gives the strip in display order, by file name, with "+" for the add tile. Should a path hold no
// slash, rfind gives npos, npos + 1 wraps to 0 and the whole path is taken.
std::vector<std::string> tileNames(const CThemeSettingViewController& picker) {
    std::vector<std::string> names;
    for (const auto& tile : picker.themeImageViewArr()) {
        const auto& path = tile->imageFullPath();
        names.push_back(tile->themeType() == CThemeImageView::kAddTile ? "+" : path.substr(path.rfind('/') + 1));
    }
    return names;
}
}  // namespace

// Prepares the presets and the user folder's path for each test, but no picker: tests of the
// static functions need none, and the others put their files in place before calling openPicker().
class CThemeSettingTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        // The base sets up first, since the steps after it work on the environment it prepares.
        ShellTest::SetUp();
        usePad();
        // The preset list is filled once, so this call decides the presets for the whole test
        // unless the test ends the PresetBackgrounds object and registers others.
        CThemeSettingViewController::addPresetBgImageNames({"default_ipad_bg.png", "pic2.png", "pic3.png"});
        registerThemeSettingInterfaceFile();
        userFolder = CThemeSettingViewController::userThemeFolder();
    }
    void TearDown() override {
        // A test that stops early can leave the library open, so it is closed without animation
        // before the base tears down. The picker is null in tests that never opened one.
        if (picker && picker->photoPopController()) picker->photoPopController()->dismissPopoverAnimated(false);
        ShellTest::TearDown();
    }

    // The picker on a window over a background view, as the framework shows it.
    void openPicker() {
        root = std::make_shared<platform::UIViewController>();
        window = showInWindow(root);
        background = std::make_shared<platform::UIImageView>(root->view()->bounds());
        root->view()->addSubview(background);
        picker = std::make_shared<CThemeSettingViewController>();
        // The nib name and the target view are set before view() is first asked for, because a
        // view controller loads its view on that first request.
        picker->setNibName("CThemeSettingViewController-iPad");
        picker->setTargetBgImageView(background);
        root->view()->addSubview(picker->view());
        // Runs the slide-up to its end, so tests see the panel at its final position.
        finishAnimations();
    }

    // Writes user_theme_1.png up to user_theme_<count>.png, all the same green. Call it before
    // openPicker() when the pictures are meant to appear as tiles.
    void addUserPictures(int count) {
        ASSERT_TRUE(FileManager::createDirectory(userFolder));
        for (int n = 1; n <= count; ++n) writePng(userFolder + "/user_theme_" + std::to_string(n) + ".png", 0x00ff00ff);
    }

    std::shared_ptr<CThemeImageView> tileNamed(const std::string& name) {
        for (const auto& tile : picker->themeImageViewArr()) {
            // The slash makes the whole file name count: asking for "2.png" does not find
            // "pic2.png".
            if (tile->imageFullPath().ends_with("/" + name)) return tile;
        }
        // Most callers use the result without a check, so the name they pass has to be on the
        // strip.
        return nullptr;
    }

    // Opens the library from the add tile and picks the picture file.
    void pickFromLibrary(const std::string& file) {
        // The add tile stands last while there is room for it. On a full strip the last tile is a
        // picture, and the next check stops the helper there.
        auto add = picker->themeImageViewArr().back();
        ASSERT_EQ(add->themeType(), CThemeImageView::kAddTile);
        ASSERT_TRUE(add->selectBtn()->tap());
        finishAnimations();
        ASSERT_NE(picker->photoPopController(), nullptr);
        ASSERT_TRUE(picker->photoPopController()->isPopoverVisible());
        ASSERT_TRUE(picker->photoPicker()->pickImageAtPath(file));
        // The picker forgetting its popover is the sign that the save has ended, whether it
        // succeeded or failed. The saving needs other threads as well as the main loop, hence
        // waitFor.
        ASSERT_TRUE(waitFor([this] { return picker->photoPopController() == nullptr; }));
        finishAnimations();
    }

    // An empty optional means that no theme was ever stored, which the tests tell apart from a
    // stored preset.
    std::optional<std::string> storedTheme() { return UserDefaults::standard().stringForKey(kThemeKey); }

    std::string userFolder;
    std::shared_ptr<platform::UIViewController> root;
    std::shared_ptr<platform::UIWindow> window;
    // Stands in for the framework's background view. The picker changes its picture, and the tests
    // read it here.
    std::shared_ptr<platform::UIImageView> background;
    std::shared_ptr<CThemeSettingViewController> picker;
};

TEST_F(CThemeSettingTest, SavedPicturesFillTheFirstGapAndAreJpegWhateverTheName) {
    ASSERT_TRUE(FileManager::createDirectory(userFolder));
    writePng(userFolder + "/user_theme_1.png", 0xff0000ff);
    writePng(userFolder + "/user_theme_3.png", 0xff0000ff);
    // Numbers 1 and 3 are taken, so the first free one is 2.
    auto saved = CThemeSettingViewController::saveImage(pictureOf(8, 6, 0x0000ffff));
    EXPECT_EQ(saved, userFolder + "/user_theme_2.png");
    auto bytes = FileManager::readFile(*saved).value();
    // Ends the test on a file too short for the indexing below.
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 is the marker that opens a JPEG stream, here in a file whose name ends in .png.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8) << "JPEG data";
    EXPECT_EQ(UIImage::imageWithContentsOfFile(*saved)->size(), (platform::Size{8, 6}));
    // With 1, 2 and 3 now taken there is no gap left, and the number after the last is used.
    EXPECT_EQ(CThemeSettingViewController::saveImage(pictureOf(8, 6, 0)), userFolder + "/user_theme_4.png");
    EXPECT_EQ(CThemeSettingViewController::saveImage(nullptr), std::nullopt);

    // A plain file where the folder belongs: nothing can be written, and
    // nothing is answered.
    quilltest::blockFolder(userFolder);
    EXPECT_EQ(CThemeSettingViewController::saveImage(pictureOf(8, 6, 0)), std::nullopt);
}

TEST_F(CThemeSettingTest, PresetsAreResourcePathsAndTheCurrentThemeFallsBackToTheFirst) {
    // Held as a pointer and not a copy, so that the size check after the second registration sees
    // the live list.
    const auto* presets = &CThemeSettingViewController::presetBgImageNames();
    const std::string resources = platform::Bundle::mainBundle().resourcesPath();
    EXPECT_EQ(*presets, (std::vector<std::string>{resources + "/default_ipad_bg.png", resources + "/pic2.png",
                                                  resources + "/pic3.png"}));
    // Filled once: a later list is not taken, an unknown name passed over.
    CThemeSettingViewController::addPresetBgImageNames({"pic3.png"});
    EXPECT_EQ(presets->size(), 3u);
    // The next run finds them again.
    owner().end<CThemeSettingViewController::PresetBackgrounds>();
    // Three names leave one entry: absent.png has no resource, and the repeated pic2.png is taken
    // once.
    CThemeSettingViewController::addPresetBgImageNames({"absent.png", "pic2.png", "pic2.png"});
    // Asked for again because the object behind the old pointer was ended above.
    presets = &CThemeSettingViewController::presetBgImageNames();
    EXPECT_EQ(*presets, (std::vector<std::string>{resources + "/pic2.png"}));

    // Fresh install: the first preset, nothing stored.
    auto image = CThemeSettingViewController::defaultThemeImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (platform::Size{128, 96}));
    // Falling back with nothing stored leaves the key unset, unlike the unreadable theme below,
    // where the fallback is written.
    EXPECT_EQ(storedTheme(), std::nullopt);
    // A stored theme that cannot be read: the first preset, now stored.
    UserDefaults::standard().setString(kThemeKey, "Library/Caches/.usertheme/user_theme_9.png");
    EXPECT_NE(CThemeSettingViewController::defaultThemeImage(), nullptr);
    // A preset is stored by its full resource path, while a user picture is stored relative to the
    // container.
    EXPECT_EQ(storedTheme(), resources + "/pic2.png");
    // No presets and nothing stored: no picture.
    owner().end<CThemeSettingViewController::PresetBackgrounds>();
    // The step before stored pic2.png as the theme. Without removing it the picture could still be
    // loaded from that path, presets or not.
    UserDefaults::standard().removeObjectForKey(kThemeKey);
    EXPECT_EQ(CThemeSettingViewController::defaultThemeImage(), nullptr);
}

// The strip holds ten tiles throughout: 3 presets + 6 pictures + the add tile, then 3 + 7 without
// it, then 3 + 6 with it again after the deletion.
TEST_F(CThemeSettingTest, TheAddTileIsTenthUntilASeventhPictureTakesItsPlaceAndADeleteBringsItBack) {
    addUserPictures(6);
    openPicker();
    EXPECT_EQ(tileNames(*picker),
              (std::vector<std::string>{"default_ipad_bg.png", "pic2.png", "pic3.png", "user_theme_1.png",
                                        "user_theme_2.png", "user_theme_3.png", "user_theme_4.png", "user_theme_5.png",
                                        "user_theme_6.png", "+"}));
    // The panel has slid up; tiles stand 214 points apart from x = 63.
    EXPECT_EQ(picker->contentView()->frame().y(), CThemeSettingViewController::kPanelShownY);
    EXPECT_EQ(picker->themeImageViewArr()[0]->frame().x(), 63.0);
    // One step along from the first tile: 63 + 214 = 277.
    EXPECT_EQ(picker->themeImageViewArr()[1]->frame().x(), 277.0);
    EXPECT_EQ(picker->themeImageViewArr()[9]->superviewPointer(), picker->contentScrollView().get());
    // Tiles are decoded on the pool and scaled to their picture frames.
    ASSERT_TRUE(waitFor([this] {
        for (const auto& tile : picker->themeImageViewArr()) {
            // The add tile is included, so it must receive a picture too.
            if (!tile->imageView()->image()) return false;
        }
        return true;
    }));
    const auto scaled = picker->themeImageViewArr()[3]->imageView()->image()->size();
    // The source is 40 by 30. Kept in proportion, a height of 120 would give a width of 160, so a
    // width near 171.6 shows that the result takes the shape of the tile's frame.
    EXPECT_NEAR(scaled.width, 171.6, 1.0);
    EXPECT_EQ(scaled.height, 120);

    const std::string photo = caches() + "/photo.png";
    // Larger than the limit on purpose: the long side goes from 3000 to 2048 and the short one in
    // proportion, 1500 * 2048 / 3000 = 1024.
    writePng(photo, 0xffff00ff, 3000, 1500);
    pickFromLibrary(photo);
    auto names = tileNames(*picker);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.back(), "user_theme_7.png");
    EXPECT_FALSE(picker->alreadyExsitAddButton());
    // The new picture, reduced to 2048 points, is the background and the
    // stored theme.
    auto saved = UIImage::imageWithContentsOfFile(userFolder + "/user_theme_7.png");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->size(), (platform::Size{2048, 1024}));
    EXPECT_EQ(background->image()->size(), (platform::Size{2048, 1024}));
    EXPECT_EQ(storedTheme(), "Library/Caches/.usertheme/user_theme_7.png");
    EXPECT_EQ(picker->loadingView()->superviewPointer(), nullptr);
    EXPECT_FALSE(picker->loadIndicatorView()->isAnimating());

    // The picture added last is now the theme, so user_theme_2.png is not the current one and its
    // delete button can be tapped.
    ASSERT_TRUE(tileNamed("user_theme_2.png")->deleteBtn()->tap());
    finishAnimations();
    EXPECT_FALSE(FileManager::fileExistsAtPath(userFolder + "/user_theme_2.png"));
    names = tileNames(*picker);
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(names.back(), "+");
    EXPECT_EQ(std::count(names.begin(), names.end(), "user_theme_2.png"), 0);

    // A picture whose file cannot be deleted keeps its tile.
    ASSERT_TRUE(FileManager::removeItem(userFolder + "/user_theme_3.png"));
    auto stays = tileNamed("user_theme_3.png");
    ASSERT_TRUE(stays->deleteBtn()->tap());
    finishAnimations();
    // Compares the tile objects, so a new tile made for the same file would not pass.
    EXPECT_EQ(tileNamed("user_theme_3.png"), stays);
    EXPECT_EQ(stays->superviewPointer(), picker->contentScrollView().get());
}

TEST_F(CThemeSettingTest, AFailedSaveAddsNoTileAndKeepsTheTheme) {
    addUserPictures(1);
    openPicker();
    // Choosing a preset first gives a stored theme and a background that a failed save could
    // wrongly replace.
    ASSERT_TRUE(tileNamed("pic3.png")->selectBtn()->tap());
    const auto before = storedTheme();
    ASSERT_TRUE(before);
    const auto shown = background->image();
    // As root no mode stops a write: a plain file where the folder belongs does.
    quilltest::blockFolder(userFolder);

    const std::string photo = caches() + "/photo.png";
    writePng(photo, 0xffff00ff);
    pickFromLibrary(photo);
    // The folder was blocked after the picker had listed it, so user_theme_1.png keeps its tile.
    // The add tile stays last, with no picture put before it.
    EXPECT_EQ(tileNames(*picker), (std::vector<std::string>{"default_ipad_bg.png", "pic2.png", "pic3.png",
                                                           "user_theme_1.png", "+"}));
    EXPECT_EQ(storedTheme(), before);
    // The very same image object, not merely an equal picture.
    EXPECT_EQ(background->image(), shown);
    EXPECT_EQ(picker->loadingView()->superviewPointer(), nullptr);
    EXPECT_FALSE(picker->photoPicker()->view()->windowPointer()) << "the library is closed";
}

TEST_F(CThemeSettingTest, ThePopoverStaysWhileAPictureIsSaved) {
    openPicker();
    ASSERT_TRUE(picker->themeImageViewArr().back()->selectBtn()->tap());
    finishAnimations();
    // This shared pointer keeps the popover alive after the picker has let go of it, so its
    // visibility can still be asked for at the end of the save.
    auto popover = picker->photoPopController();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->popoverContentSize(), (platform::Size{320, 480}));
    EXPECT_EQ(popover->popoverArrowDirection(), platform::UIPopoverArrowDirectionDown);
    EXPECT_EQ(picker->photoPicker()->sourceType(), platform::UIImagePickerControllerSourceType::PhotoLibrary);
    EXPECT_EQ(picker->photoPicker()->navigationBar()->titleTextAttributes().font->name, "Helvetica");

    // The store waits for the main thread, which has not run yet: the
    // overlay spins and a tap outside is refused.
    const std::string photo = caches() + "/photo.png";
    writePng(photo, 0xffff00ff);
    ASSERT_TRUE(picker->photoPicker()->pickImageAtPath(photo));
    EXPECT_TRUE(picker->loadIndicatorView()->isAnimating());
    EXPECT_EQ(picker->loadingView()->superviewPointer(), picker->photoPicker()->view().get());
    // The answer tells whether the tap closed the popover: false during a save, true further down
    // when nothing is being saved.
    EXPECT_FALSE(popover->touchOutside());
    EXPECT_TRUE(popover->isPopoverVisible());
    ASSERT_TRUE(waitFor([this] { return picker->photoPopController() == nullptr; }));
    EXPECT_FALSE(popover->isPopoverVisible());

    // Without a picture being saved a tap outside closes it, and the
    // popover is forgotten.
    ASSERT_TRUE(picker->themeImageViewArr().back()->selectBtn()->tap());
    finishAnimations();
    ASSERT_NE(picker->photoPopController(), nullptr);
    EXPECT_TRUE(picker->photoPopController()->touchOutside());
    // No waiting here: the picker has dropped the popover by the time touchOutside returns.
    EXPECT_EQ(picker->photoPopController(), nullptr);
}

TEST_F(CThemeSettingTest, OnlyFilesOfTheUserFolderMakeTilesAndADamagedOneStaysEmpty) {
    addUserPictures(1);
    // A folder under a picture's name. It makes no tile, yet it occupies the number 2.
    ASSERT_TRUE(FileManager::createDirectory(userFolder + "/user_theme_2.png"));
    // A named pipe: opening one for reading normally blocks until a writer comes, so the listing
    // has to sort it out by file type and not by trying to read it.
    ASSERT_EQ(::mkfifo((userFolder + "/user_theme_3.png").c_str(), 0600), 0);
    // An ordinary file with useless content does get a tile, because the strip is made from the
    // kind of file and the decoding comes later.
    ASSERT_TRUE(FileManager::writeAtomically(userFolder + "/user_theme_4.png", std::string_view("not a picture")));
    openPicker();
    EXPECT_EQ(tileNames(*picker), (std::vector<std::string>{"default_ipad_bg.png", "pic2.png", "pic3.png",
                                                           "user_theme_1.png", "user_theme_4.png", "+"}));
    // Waits for the good picture alone; waiting for the damaged one as well would run into the
    // time limit.
    ASSERT_TRUE(waitFor([this] { return tileNamed("user_theme_1.png")->imageView()->image() != nullptr; }));
    // The damaged picture cannot become the theme.
    const auto before = storedTheme();
    ASSERT_TRUE(tileNamed("user_theme_4.png")->selectBtn()->tap());
    EXPECT_EQ(storedTheme(), before);
    // The next picture passes over every taken name.
    EXPECT_EQ(CThemeSettingViewController::saveImage(pictureOf(4, 4, 0)), userFolder + "/user_theme_5.png");
}

// The user's pictures' folder swapped for a link to a folder outside: its
// pictures make no tiles, and what is saved next lands in a real folder of
// the container, the outside untouched.
TEST_F(CThemeSettingTest, AUserFolderSwappedForALinkIsNeitherListedNorWrittenThrough) {
    const std::string outside = quilltest::makeTempFolder("quill-theme-outside");
    writePng(outside + "/user_theme_1.png", 0x00ff00ff);
    writePng(outside + "/holiday.png", 0x00ff00ff);
    // Taken before the picker runs, to be compared with the outside folder after the listing and
    // the save.
    const auto before = quilltest::treeSnapshot(outside);
    // The link is created inside Caches, which therefore has to exist first.
    ASSERT_TRUE(FileManager::createDirectory(caches()));
    // Clears the name, since a link cannot be created where something already stands.
    std::filesystem::remove_all(userFolder);
    std::filesystem::create_directory_symlink(outside, userFolder);
    openPicker();
    EXPECT_EQ(tileNames(*picker), (std::vector<std::string>{"default_ipad_bg.png", "pic2.png", "pic3.png", "+"}));
    // The outside folder holds a user_theme_1.png too. Getting number 1 shows that the search for
    // a free name does not look through the link either.
    EXPECT_EQ(CThemeSettingViewController::saveImage(pictureOf(4, 4, 0)), userFolder + "/user_theme_1.png");
    // Saving has put a real folder where the link was.
    EXPECT_FALSE(std::filesystem::is_symlink(userFolder));
    EXPECT_EQ(quilltest::treeSnapshot(outside), before);
    quilltest::removeTree(outside);
}

TEST_F(CThemeSettingTest, TheCurrentTileIsMarkedAndInert) {
    addUserPictures(2);
    openPicker();
    // Fresh install: nothing is marked.
    for (const auto& tile : picker->themeImageViewArr()) {
        EXPECT_NE(tile->imageView()->borderColor(), platform::Color::redColor()) << tile->imageFullPath();
    }
    auto chosen = tileNamed("user_theme_2.png");
    ASSERT_TRUE(chosen->selectBtn()->tap());
    // Runs the work that is ready but does not finish the animations, so the tile is caught in its
    // loading state. After finishAnimations() that state is over.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(chosen->isLoading());
    finishAnimations();
    EXPECT_FALSE(chosen->isLoading());
    EXPECT_EQ(storedTheme(), "Library/Caches/.usertheme/user_theme_2.png");
    for (const auto& tile : picker->themeImageViewArr()) {
        const bool current = tile == chosen;
        EXPECT_EQ(tile->imageView()->borderColor(), current ? platform::Color::redColor() : platform::Color::whiteColor());
        if (tile->deleteBtn()) {
            // The current picture's delete button is hidden, so the theme in use cannot be deleted
            // from its tile. Tiles without such a button are passed over.
            EXPECT_EQ(tile->deleteBtn()->isHidden(), current) << tile->imageFullPath();
        }
    }
    auto shown = background->image();
    ASSERT_NE(shown, nullptr);

    // Tapping the current tile does nothing, not even the overlay.
    ASSERT_TRUE(chosen->selectBtn()->tap());
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(chosen->isLoading());
    EXPECT_TRUE(chosen->loadingView()->isHidden());
    EXPECT_EQ(background->image(), shown);

    // The screen shows the tiles by their files, the current one marked.
    const std::string screen = platform::UIDriver().screenText();
    // The line end is part of each text: "button: pic2.png\n" would not match if that tile were
    // also marked "(current)".
    for (const char* line : {"button: pic2.png\n", "button: user_theme_2.png (current)\n", "button: delete user_theme_1.png\n",
                             "button: (theme_add)\n"}) {
        EXPECT_NE(screen.find(line), std::string::npos) << line << screen;
    }
    // A hidden delete button is not listed on the screen, and presets offer none at all.
    EXPECT_EQ(screen.find("delete user_theme_2.png"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("delete pic2.png"), std::string::npos) << screen;
}

TEST_F(CThemeSettingTest, OlderThemeFilesAreConvertedOnceAndKeptWhenTheyCannotBeStored) {
    const std::string oldList = caches() + "/imageNames.txt";
    // One name for each case: a picture that exists, a name without a file, a file that is no
    // picture, and a path that climbs out of Caches to a real picture.
    const platform::PlistValue names(platform::PlistValue::Array{
        platform::PlistValue("old1.png"), platform::PlistValue("missing.png"), platform::PlistValue("notes.txt"),
        platform::PlistValue("../../Documents/kept.png")});
    // Called again before the second conversion, so that it starts from the full set of old files
    // whatever the first one left behind.
    auto writeOldFiles = [&] {
        ASSERT_TRUE(platform::PropertyList::writeFile(names, oldList));
        writePng(caches() + "/old1.png", 0xff0000ff);
        ASSERT_TRUE(FileManager::writeAtomically(caches() + "/notes.txt", std::string_view("no picture")));
        writePng(caches() + "/CurrentThemePicture", 0x0000ffff);
    };
    writeOldFiles();
    writePng(documents() + "/kept.png", 0xff0000ff);

    // First a start where nothing can be stored: every old picture stays.
    quilltest::blockFolder(userFolder);
    CThemeSettingViewController::upgradePreviousThemes();
    EXPECT_TRUE(FileManager::fileExistsAtPath(caches() + "/old1.png"));
    EXPECT_TRUE(FileManager::fileExistsAtPath(caches() + "/CurrentThemePicture"));
    // The theme stays unset as well, so a failed start does not point to a picture that was never
    // written.
    EXPECT_EQ(storedTheme(), std::nullopt);
    quilltest::unblockFolder(userFolder);

    writeOldFiles();
    CThemeSettingViewController::upgradePreviousThemes();
    EXPECT_FALSE(FileManager::fileExistsAtPath(oldList));
    EXPECT_FALSE(FileManager::fileExistsAtPath(caches() + "/old1.png"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(caches() + "/CurrentThemePicture"));
    // A listed file that is no picture is neither converted nor deleted.
    EXPECT_TRUE(FileManager::fileExistsAtPath(caches() + "/notes.txt"));
    EXPECT_TRUE(FileManager::fileExistsAtPath(documents() + "/kept.png")) << "only names directly in Caches";
    EXPECT_TRUE(FileManager::fileExistsAtPath(userFolder + "/user_theme_1.png"));
    EXPECT_TRUE(FileManager::fileExistsAtPath(userFolder + "/user_theme_2.png"));
    // Two pictures were converted, old1.png and CurrentThemePicture, giving numbers 1 and 2. A
    // third would mean that one of the other names had been taken too.
    EXPECT_FALSE(FileManager::fileExistsAtPath(userFolder + "/user_theme_3.png"));
    EXPECT_EQ(storedTheme(), "Library/Caches/.usertheme/user_theme_2.png");
    EXPECT_TRUE(UserDefaults::standard().boolForKey(CThemeSettingViewController::kSwitchToRelativePathKey));
}

TEST_F(CThemeSettingTest, AnAbsoluteThemeFromAnEarlierContainerIsStoredRelativeOnce) {
    auto& defaults = UserDefaults::standard();
    defaults.setString(kThemeKey, "/var/mobile/Containers/Data/Application/0A1B-OLD/Library/Caches/.usertheme/user_theme_1.png");
    CThemeSettingViewController::upgradePreviousThemes();
    // The part up to "Library/" belonged to the old container and is dropped; the rest is kept.
    EXPECT_EQ(storedTheme(), "Library/Caches/.usertheme/user_theme_1.png");
    EXPECT_TRUE(defaults.boolForKey(CThemeSettingViewController::kSwitchToRelativePathKey));
    // The full path is built from the present container's root when asked for, so the stored value
    // outlives a change of container.
    EXPECT_EQ(CThemeSettingViewController::currentThemePath(),
              containerRoot() + "/Library/Caches/.usertheme/user_theme_1.png");

    // Another absolute path of the same form, which would be shortened if the conversion ran
    // again. The flag set by the first run prevents that.
    const std::string later = "/var/mobile/Containers/Data/Application/0A1B-OLD/Library/Caches/x.png";
    defaults.setString(kThemeKey, later);
    CThemeSettingViewController::upgradePreviousThemes();
    EXPECT_EQ(storedTheme(), later) << "the conversion runs once";
}

// The framework's theme icon makes the picker once and shows it at each tap.
TEST_F(CThemeSettingTest, TheThemeIconOpensThePickerAndAPresetBecomesTheBackground) {
    auto framework = launch()->cframework();
    ASSERT_NE(framework, nullptr);
    auto backgroundView = framework->backgroundImage();
    ASSERT_NE(backgroundView->image(), nullptr);
    // No theme is stored yet, so the background comes from the first preset, recognised by the
    // colour of its corner pixel.
    EXPECT_EQ(backgroundView->image()->CGImage()->pixel(0, 0), platform::rgba(20, 40, 110)) << "the first preset";

    platform::UIDriver driver;
    ASSERT_TRUE(driver.tap("(theme_icon)")) << driver.lastError();
    finishAnimations();
    auto themes = framework->themeSettingController();
    ASSERT_NE(themes, nullptr);
    EXPECT_EQ(themes->view()->superviewPointer(), framework->view().get());
    EXPECT_EQ(themes->contentView()->frame().y(), CThemeSettingViewController::kPanelShownY);
    ASSERT_TRUE(driver.tap("pic2.png")) << driver.lastError();
    finishAnimations();
    EXPECT_EQ(backgroundView->image()->CGImage()->pixel(0, 0), platform::rgba(150, 60, 30));
    EXPECT_EQ(storedTheme(), platform::Bundle::mainBundle().resourcesPath() + "/pic2.png");
    EXPECT_NE(driver.screenText().find("button: pic2.png (current)"), std::string::npos);

    ASSERT_TRUE(driver.tap("(theme_hide)")) << driver.lastError();
    finishAnimations();
    // viewIfLoaded() is used so that the check itself does not load a view. A null superview shows
    // that hiding takes the picker off the framework's view.
    EXPECT_EQ(themes->viewIfLoaded()->superviewPointer(), nullptr);
    ASSERT_TRUE(driver.tap("(theme_icon)"));
    finishAnimations();
    // The same controller object returns, and its panel must slide up again from the hidden
    // position.
    EXPECT_EQ(framework->themeSettingController(), themes);
    EXPECT_EQ(themes->contentView()->frame().y(), CThemeSettingViewController::kPanelShownY);
}
