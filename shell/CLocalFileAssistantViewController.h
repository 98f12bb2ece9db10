#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/ImportExportKey/CPrivateKeyManager.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "shell/CToolBarItem.h"

class CFileObject;
class CToolBarControl;

// Told the folder the user chose as the target of a move.
class CLocalFileAssistantMoveToDelegate {
public:
    virtual ~CLocalFileAssistantMoveToDelegate() = default;
    virtual void CLocalFileMoveToTargetPath(const std::string& /*folderPath*/) {}
    virtual void moveKeyFile(const std::string& /*folderPath*/) {}
};

// Told the private-key file the user chose; nothing when the picker was
// closed without a choice.
class SelectLocalKeyDelegate {
public:
    virtual ~SelectLocalKeyDelegate() = default;
    virtual void SelectLocalKeyDidSelectedPath(const std::optional<std::string>& /*path*/) {}
    virtual std::optional<std::string> selectedLocalKeyPath() { return std::nullopt; }
};

// Walks the local folders in one of two roles. Type 1 chooses a folder under
// Documents as the target of a move (the move-to-here button reports the
// folder shown). Type 2 chooses an SSH private key in the key folder
// ".KeyFiles": a PEM key that the key kit reads, with or without passphrase,
// is reported at once; another key the kit reads (a PuTTY key, a PEM key of
// another form) is converted into a ".pem" file beside it first, after its
// passphrase when it has one. Each folder level is a new screen pushed on the
// same navigation controller. Main thread only.
class CLocalFileAssistantViewController : public platform::UIViewController,
                                          public CToolBarItemDelegate,
                                          public platform::UIAlertViewDelegate,
                                          public ImportPrivateKeyDelegate,
                                          public platform::UITableViewDataSource,
                                          public platform::UITableViewDelegate {
public:
    static constexpr uint64_t kAssistantTypeMoveTo = 1;
    static constexpr uint64_t kAssistantTypeSelectKey = 2;
    static constexpr const char* kInterfaceFile = "CLocalFileAssistantViewController";

    static constexpr uint64_t kFlagFolder = 0x40000000;
    static constexpr uint64_t kFlagFile = 0x20000000;
    static constexpr uint64_t kFlagTappedLast = 64;

    static constexpr int64_t kTagConvertPrompt = 2013111401;
    static constexpr int64_t kTagPassphrasePrompt = 2013111402;
    static constexpr int64_t kTagDeleteConfirm = 32555;
    static constexpr uint64_t kMoveToItemTag = 23;
    static constexpr double kRowHeight = 60.0;
    static constexpr double kKeyReportAnimation = 1.0;

    CLocalFileAssistantViewController();
    ~CLocalFileAssistantViewController() override;

    // The screen from its interface file, assistantType 0.
    static std::shared_ptr<CLocalFileAssistantViewController> initViewController();
    static void registerInterfaceFile();

    uint64_t assistantType() const { return assistantType_; }
    void setAssistantType(uint64_t type) { assistantType_ = type; }
    const std::optional<std::string>& folderPath() const { return folderPath_; }
    void setFolderPath(std::optional<std::string> path) { folderPath_ = std::move(path); }
    const std::vector<std::shared_ptr<CFileObject>>& fileArray() const { return fileArray_; }
    std::shared_ptr<CLocalFileAssistantMoveToDelegate> moveToDelegate() const { return moveToDelegate_.lock(); }
    void setMoveToDelegate(std::weak_ptr<CLocalFileAssistantMoveToDelegate> d) { moveToDelegate_ = std::move(d); }
    std::shared_ptr<SelectLocalKeyDelegate> selectKeyDelegate() const { return selectKeyDelegate_.lock(); }
    void setSelectKeyDelegate(std::weak_ptr<SelectLocalKeyDelegate> d) { selectKeyDelegate_ = std::move(d); }
    std::shared_ptr<CLocalFileAssistantViewController> subAssistantViewController() const { return sub_; }
    std::shared_ptr<CToolBarControl> toolBar() const { return toolBar_; }
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }
    std::shared_ptr<platform::UIImageView> backgroundImageView() const { return backgroundImageView_.lock(); }
    void setOutlets(const std::shared_ptr<platform::UITableView>& table,
                    const std::shared_ptr<platform::UIImageView>& background);

    // Empties the list and lists the folder; the table reloads 0.1 s later.
    void refresh();
    void startLoading();
    void stopLoading();
    void getFileListFormLocal();
    // Whether an entry stays hidden: only in the Documents root.
    static bool isProtectedFileOnLocalFilesIsDirIsInRoot(const std::string& name, bool isDir, bool inRoot);

    void doneBtnClicked();
    void cancelBtnClicked();
    void backBtnClicked();
    // The help action an interface file may offer: pushes the key folder's
    // help page.
    void helpBtnClicked();
    void configureMoveToToolbar();
    void adjustFrameForIAD();
    void didItemClicked(CToolBarItem& item) override;

    void viewDidLoad() override;
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    int64_t tableViewNumberOfRowsInSection(platform::UITableView& table, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& table, const platform::NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(platform::UITableView&, const platform::NSIndexPath&) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::UITableView& table,
                                                      platform::UITableViewCellEditingStyle style,
                                                      const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::UITableView&, int64_t) override;
    std::shared_ptr<platform::UIView> tableViewViewForHeaderInSection(platform::UITableView&, int64_t) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::UITableView&, int64_t) override;
    std::shared_ptr<platform::UIView> tableViewViewForFooterInSection(platform::UITableView&, int64_t) override;
    platform::UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        platform::UITableView&, const platform::NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& table,
                                          const platform::NSIndexPath& indexPath) override;

    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;

    bool importPPKToOpenSSHKey() override { return true; }
    void successToImportPrivateKey(std::shared_ptr<CKeyItem> item) override;
    void failedToImportKeyFileError(const std::string& sourcePath, const KeyImportError& error) override;

private:
    std::shared_ptr<CLocalFileAssistantViewController> self();
    std::string shownFolder() const;
    // The full path of the entry tapped last; none when no entry carries the mark.
    std::optional<std::string> tappedLastPath() const;
    void registerAlert(const std::string& title, const std::string& message, const std::string& cancel,
                       const std::vector<std::string>& others, int64_t tag, bool withDelegate,
                       bool secureField = false);
    void askPassphrase();
    // Closes what the flow's presenter presented.
    void dismissFlow();

    uint64_t assistantType_ = 0;
    std::optional<std::string> folderPath_;
    std::vector<std::shared_ptr<CFileObject>> fileArray_;
    std::weak_ptr<CLocalFileAssistantMoveToDelegate> moveToDelegate_;
    std::weak_ptr<SelectLocalKeyDelegate> selectKeyDelegate_;
    std::shared_ptr<CLocalFileAssistantViewController> sub_;
    std::shared_ptr<CToolBarControl> toolBar_;
    std::weak_ptr<CFileObject> swipeDeleteFileObj_;
    std::weak_ptr<platform::UITableView> contentTableView_;
    std::weak_ptr<platform::UIImageView> backgroundImageView_;
};
