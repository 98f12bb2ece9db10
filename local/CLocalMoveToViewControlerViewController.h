#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "shell/CLocalFileAssistantViewController.h"

// Told the outcome of the move-to flow: the target folder, the photo library,
// or nothing (cancelled).
class CLocalMoveToDelegate {
public:
    // What a delegate may answer for a move; the browser answers none.
    class Answer {
    public:
        virtual ~Answer() = default;
    };

    virtual ~CLocalMoveToDelegate() = default;
    // The browser answers nothing; a delegate without the operation answers
    // nothing either (hasMoveToTargetPath() false).
    virtual std::shared_ptr<Answer> moveToTargetPath(const std::string& /*folderPath*/) { return nullptr; }
    virtual bool hasMoveToTargetPath() const { return false; }
    virtual void saveToPhotoAlbum() {}
    virtual void cancelMoveTo() {}
};

// The first screen of the move flow: the kinds of target. Only the local
// folder is offered; it pushes the local-file assistant, whose chosen folder
// goes back to the delegate. Presented in its own navigation controller.
// Main thread only.
class CLocalMoveToViewControlerViewController : public platform::UIViewController,
                                                public CLocalFileAssistantMoveToDelegate,
                                                public platform::UITableViewDataSource,
                                                public platform::UITableViewDelegate {
public:
    static constexpr const char* kInterfaceFile = "CLocalMoveToViewControlerViewController";
    static constexpr double kRowHeight = 60.0;
    static constexpr double kListTop = 35.0;

    static std::shared_ptr<CLocalMoveToViewControlerViewController> initViewController();
    static void registerInterfaceFiles();

    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    uint64_t assistantType() const { return assistantType_; }
    void setAssistantType(uint64_t type) { assistantType_ = type; }
    std::shared_ptr<CLocalMoveToDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CLocalMoveToDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<platform::UILabel> pickLabel() const { return pickLabel_.lock(); }
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }

    // From the assistant: type 1 and type 3 (the key folder).
    void CLocalFileMoveToTargetPath(const std::string& folderPath) override;
    // The answer of the delegate's moveToTargetPath, or nothing.
    std::shared_ptr<CLocalMoveToDelegate::Answer> CLocalFileMoveToTargetPathAnswer(const std::string& folderPath);
    void moveKeyFile(const std::string& folderPath) override;
    void cancelButtonClicked();
    void adjustiTableFrameBaseiAd();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override { return 1; }
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& table, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& table, const platform::NSIndexPath& indexPath) override;

private:
    void closeChooser();
    std::shared_ptr<CLocalMoveToViewControlerViewController> self();

    uint64_t controllerMode_ = 0;
    uint64_t assistantType_ = 0;
    std::weak_ptr<CLocalMoveToDelegate> delegate_;
    std::weak_ptr<platform::UILabel> pickLabel_;
    std::weak_ptr<platform::UITableView> contentTableView_;
    std::shared_ptr<CLocalFileAssistantViewController> assistant_;
};
