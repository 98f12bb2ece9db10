#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "local/CReaderKind.h"
#include "platform/services/Error.h"
#include "platform/services/Timer.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIViewController.h"

class CGReaderViewController;
class CSkimItem;

namespace platform {
class PdfOpening;
}

// One child viewer of the hub: the PDF reader, the preview pager, the web and
// text viewer, the media player or the image pager. Each is made by the
// installed kind of its file type; the operations a kind of child lacks keep
// their defaults. Children report back through the hub's public callbacks.
class CReaderChild {
public:
    virtual ~CReaderChild() = default;
    // The controller whose view the hub shows.
    virtual std::shared_ptr<platform::UIViewController> viewController() = 0;

    // Paging: the preview pager, the web and text viewer, the image pager.
    virtual bool next() { return false; }
    virtual bool previous() { return false; }
    virtual bool skipToFile(const std::string& /*path*/) { return false; }
    // The full path of the file shown, when the child pages.
    virtual std::optional<std::string> currentFile() const { return std::nullopt; }
    // The PDF reader's thumbnail grid, on and off.
    virtual void pdfThumb() {}
    // The web and text viewer.
    virtual void reloadDoc() {}
    virtual void unloadDoc() {}
    // Whether the viewer failed to read its document (its error is set).
    virtual bool hasError() const { return false; }
    // The media player.
    virtual void setURL(const std::string& /*path*/) {}
    virtual void play() {}
    virtual void pause() {}
    virtual void stop() {}
    virtual bool isPlaying() const { return false; }
    virtual void addViewGesture() {}
    // The media player's control bar layout (0 to 3, by device and screen).
    virtual void setConfigure(int64_t /*layout*/) {}
    // The preview pager over prepared copies.
    virtual void cancelAllPrepare() {}
    virtual void removeAllTempPreviewItems() {}
};

// The viewer hub: shows one local file and pages through the other files of
// its kind in the same folder. The file's type picks the installed viewer
// kind (CReaderKind), which makes the child viewer and gives the hub's rules
// for it (none installed: an empty screen). Main thread only.
class CGReaderViewController : public platform::UIViewController,
                               public platform::UIAlertViewDelegate {
public:
    // File types: each but the unknown one is the type of one viewer kind
    // (CReaderKind::type); EPUB has none, so its files are not shown.
    static constexpr int32_t kTypeUnknown = 0;
    static constexpr int32_t kTypePDF = 1;
    static constexpr int32_t kTypeEPUB = 2;
    static constexpr int32_t kTypeDocument = 3;
    static constexpr int32_t kTypeWeb = 4;
    static constexpr int32_t kTypeText = 5;
    static constexpr int32_t kTypeVideo = 6;
    static constexpr int32_t kTypeAudio = 7;
    static constexpr int32_t kTypePreparedPicture = 8;
    static constexpr int32_t kTypePicture = 9;
    static constexpr int32_t kTypeOtherDocument = 10;

    // Tag of the alert that offers to show an unknown file as text.
    static constexpr int64_t kUnknownFileAlertTag = 88888;
    // Tag of the password prompt of an encrypted PDF.
    static constexpr int64_t kPasswordAlertTag = 88889;
    // Tag of the alert that says a song or video cannot be played.
    static constexpr int64_t kCannotPlayAlertTag = 88890;
    // Only this much of a file is read to tell a PDF by its content.
    static constexpr size_t kPDFHeadBytes = 1024;
    // Passwords are handed to the PDF library cut to this many bytes.
    static constexpr size_t kMaxPasswordBytes = 125;

    using Hub = std::weak_ptr<CGReaderViewController>;
    using ChildPtr = std::shared_ptr<CReaderChild>;

    // The texts of the screen ("InfoPlist").
    static std::string localized(const std::string& key);

    // Classification, by the installed kinds (CReaderKind) in their order.
    static int32_t readerFileTypeForFile(const std::string& path);
    static bool fileIsMatchReaderType(const std::string& path, int32_t type);

    static std::shared_ptr<CGReaderViewController> initReaderWithFilesCurrentIndexFileType(
        const std::vector<std::string>& paths, int64_t index, int32_t type);
    static std::shared_ptr<CGReaderViewController> initReaderWithFileFileType(const std::string& path, int32_t type);
    // The same on a hub made by a subclass.
    void initWithFilesCurrentIndexFileType(const std::vector<std::string>& paths, int64_t index, int32_t type);
    CGReaderViewController() = default;
    ~CGReaderViewController() override;

    int32_t fileType() const { return fileType_; }
    // The installed kind of the file type; empty for an unknown file.
    std::shared_ptr<const CReaderKind> kind() const;
    const std::vector<std::string>& filePathArr() const { return filePathArr_; }
    int64_t curIndex() const { return curIndex_; }
    void setCurIndex(int64_t index);
    std::string currentFile() const;
    const std::optional<std::string>& filePassword() const { return filePassword_; }
    // The child of the current type, if one was made.
    ChildPtr child() const { return child_; }
    // The file handed to the hub is a link leading outside the container:
    // the hub shows nothing of it (an alert says why).
    bool refusedFile() const { return refusedFile_; }

    bool canDoPrint() const;
    bool next();
    bool previous();
    bool skipToFile(const std::string& path);
    bool readUnknownFileAsText();
    void playAudioOrVideo();
    void pauseAudioOrVideo();
    bool isPlayingAudioOrVideo() const;
    void pdfThumb();
    void retryWithPassword(const std::string& password);
    // An encrypted PDF that no password opened yet: asks for one.
    virtual void inputPassword();
    // The notice an encrypted PDF leaves when its prompt is cancelled: what
    // is wrong, and a button that asks for the password again; none once the
    // file is open.
    std::shared_ptr<platform::UIView> lockedNotice() const { return lockedNotice_; }
    bool didAlsoNeedPassword(const std::optional<std::string>& password) const;
    // Prepared pictures: runs loadTmpFilesWithCompelete on a thread of its
    // own, which hands the block to the main thread once the items are stored.
    void preLoadDataWithCompleteBlock(std::function<void()> block);
    // Makes one preview item per file, starts preparing the current file's
    // unless it is prepared or under way, stores the list in tmpFilesArr and
    // then hands the block to the main thread without waiting. Runs on the
    // calling thread; it reads only the file list, fixed at creation, and the
    // current index.
    void loadTmpFilesWithCompelete(std::function<void()> block);
    // Hands the block to the main thread without waiting.
    static void completeBlock(std::function<void()> block);
    // The prepared items (empty until loaded); the preview pager of prepared
    // pictures is built over them when the view loads.
    std::vector<std::shared_ptr<CSkimItem>> tmpFilesArr() const;

    // The loading overlay.
    void showLoadingOnViewControlView(const std::shared_ptr<platform::UIView>& view,
                                      const std::shared_ptr<platform::UIView>& controlView);
    void stopShowLoading();
    bool isShowingLoading() const { return loadIndicatorView_ && loadIndicatorView_->isAnimating(); }

    // Hooks of subclasses.
    virtual void refreshToolBarItems() {}
    virtual void startedPlayAudioOrVideo() {}
    virtual void stoppedPlayAudioOrVideo() {}
    virtual void readerViewDoubleTaped() {}
    virtual void readerViewSingleTaped();
    virtual double toolBarHeight() const { return 50.0; }
    virtual double iAdBarHeight() const { return 0.0; }
    virtual void refreshNavBarItem();
    virtual void refreshCurrentPreviewItem();
    virtual void appDidEnterBackgroud();

    // Callbacks of the children.
    void PDFReaderViewSingleTapped() { readerViewSingleTaped(); }
    void PDFReaderViewDoubleTapped() { readerViewDoubleTaped(); }
    void PreviewItemChanged();
    void PreviewSingleTapped() {}
    void PreviewDoubleTapped() {}
    void DocViewSingleTapped() {}
    void DocViewDoubleTapped() {}
    void VideoViewSingleTapped() { readerViewSingleTaped(); }
    void AudioViewDoubleTapped() { readerViewDoubleTaped(); }
    void refreshCurrentPreviewImageItem() { refreshCurrentPreviewItem(); }
    void imagePreviewSingleTapped() { readerViewSingleTaped(); }
    void playerPlaybackBeginPlay() { startedPlayAudioOrVideo(); }
    void playerPlaybackEndPlayAndNextDurationIndex(int64_t step);
    // The file cannot be played: stops the player and says why in an alert.
    void playerPlaybackLoadFailed(const platform::Error& error);
    void playerPlaybackAtTime(double) {}
    void playerPlaybackEndScrubing();

    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    uint64_t supportedInterfaceOrientations() const override { return 30; }

protected:
    // Whether the file's kind plays and its child is made.
    bool plays() const;
    // Stops the 0.5-second poll of the preview pager's position.
    void stopRefreshTimer();

private:
    std::shared_ptr<CGReaderViewController> self();
    // Builds the child of the current type and the rest of the set-up.
    void buildChild();
    void finishSetUp();
    // Opens the PDF with the password (none: the first look) off the main
    // thread; once it answers: the password prompt when it is locked, else
    // the reader (the child made again with the password, when one was
    // given).
    void openPdf(const std::optional<std::string>& password);
    void addChildView(bool asChildController, bool onTop);
    platform::Rect childFrame();
    void releaseChild();
    // Pages the child by the move, for the types that page; the answer of
    // next, previous and skipToFile.
    bool moveChild(const std::function<bool(CReaderChild&)>& move);
    bool asksPassword() const;
    // The password prompt; after a password that did not open the file, its
    // message says so.
    void askPassword(bool afterWrongPassword);
    void showLockedNotice();
    void removeLockedNotice();

    int32_t fileType_ = kTypeUnknown;
    std::vector<std::string> filePathArr_;
    // Also read by the preparation of the prepared pictures' items.
    std::atomic<int64_t> curIndex_{0};
    std::optional<std::string> filePassword_;
    ChildPtr child_;
    std::shared_ptr<platform::Timer> refreshTimer_;
    std::shared_ptr<platform::UIView> transparentView_;
    std::shared_ptr<platform::UIView> laodingView_;
    std::shared_ptr<platform::UIActivityIndicatorView> loadIndicatorView_;
    bool observingBackground_ = false;
    bool refusedFile_ = false;
    // The PDF's opening under way, with its password; ended with the hub or
    // when the hub leaves the screen (started again if it comes back).
    std::shared_ptr<platform::PdfOpening> pdfOpening_;
    std::optional<std::string> pdfOpeningPassword_;
    bool pdfOpeningCut_ = false;
    std::shared_ptr<platform::UIView> lockedNotice_;
    // The alert that says the file cannot be played, while it is in line:
    // one failure shows it once.
    std::weak_ptr<platform::UIAlertView> cannotPlayAlert_;
    // Written by the preparation's thread, read on the main thread.
    mutable std::mutex tmpFilesMutex_;
    std::vector<std::shared_ptr<CSkimItem>> tmpFilesArr_;
};
