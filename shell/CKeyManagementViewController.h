#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"

class CFileObject;
namespace platform {
class UIBarButtonItem;
class UILabel;
}  // namespace platform

// The key management screen: the files of the key folder ".KeyFiles" under
// Documents, which the user marks and deletes, exports to the iCloud key
// folder, or adds to by importing one file from there. Files are copied as
// they are and never replace one of the same name. Main thread.
class CKeyManagementViewController : public platform::UIViewController,
                                     public platform::UITableViewDataSource,
                                     public platform::UITableViewDelegate {
public:
    static std::shared_ptr<CKeyManagementViewController> initViewController();
    static void registerInterfaceFile();

    // The key folder, made (mode 0700) when missing.
    static std::string keyFolder();
    // "Documents/keys/" in the application's iCloud container; absent when
    // there is no container.
    static std::optional<std::string> iCloudKeyFolder();
    // Whether an import name is one plain path component.
    static bool isPlainFileName(const std::string& name);

    void loadView() override;
    void viewDidLoad() override;

    void loadKeyFiles();
    std::vector<std::shared_ptr<CFileObject>> selectedKeyFiles() const;
    const std::vector<std::shared_ptr<CFileObject>>& keyFiles() const { return keyFiles_; }

    void deleteButtonTouched();
    void deleteKeys(const std::vector<std::shared_ptr<CFileObject>>& keys);
    void importButtonTouched();
    void importKeyName(const std::string& sourcePath, const std::string& name);
    void exportButtonTouched();
    void exportKeys(const std::vector<std::shared_ptr<CFileObject>>& keys);

    int64_t tableViewNumberOfRowsInSection(platform::UITableView& tableView, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;

    std::shared_ptr<platform::UITableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<platform::UILabel> lblNoKeys() const { return lblNoKeys_.lock(); }
    std::shared_ptr<platform::UIBarButtonItem> btnImport() const { return btnImport_.lock(); }

    std::string debugName() const override { return "CKeyManagementViewController"; }

private:
    std::shared_ptr<CKeyManagementViewController> self();
    void showMessage(const std::string& messageKey);
    void confirm(const std::string& messageKey, std::function<void()> onOK);
    // With no key marked, says so; otherwise asks, then runs the action on
    // the keys marked at the time of asking.
    using KeysAction = void (CKeyManagementViewController::*)(const std::vector<std::shared_ptr<CFileObject>>&);
    void actOnSelection(const std::string& noneKey, const std::string& confirmKey, KeysAction action);

    std::weak_ptr<platform::UITableView> tableView_;
    std::weak_ptr<platform::UILabel> lblNoKeys_;
    std::weak_ptr<platform::UIBarButtonItem> btnImport_;
    std::vector<std::shared_ptr<platform::UIBarButtonItem>> buttons_;
    std::vector<std::shared_ptr<CFileObject>> keyFiles_;
};
