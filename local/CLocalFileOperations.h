#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/CLocalMoveToViewControlerViewController.h"

class CFileObject;
class CFrameworkViewController;
class CLocalFileViewController;

// The file operations of the local browser, on its marked entries or on a
// name the user types: new folder, rename, delete (into the trash), the
// share sheet, moving to a chosen folder or into the key folder (every key
// checked before anything moves) and saving pictures and videos to the photo
// library. Names typed by the user must name one entry of the listed folder:
// empty names, names with "/", "." and ".." and names with control
// characters are refused. Owned by the browser it serves; main thread only.
class CLocalFileOperations {
public:
    using FileList = std::vector<std::shared_ptr<CFileObject>>;
    static constexpr uint64_t kMaxKeyFileSize = 5120;

    explicit CLocalFileOperations(CLocalFileViewController& browser) : browser_(browser) {}

    // The photo library the browser saves pictures and videos into
    // (LocalHooks::photoLibrary); nothing until the owner installs it.
    struct PhotoLibrary {
        std::function<bool(const std::string& path)> canSave;
        std::function<void(const std::vector<std::string>& paths,
                           std::function<void(int64_t processed, int64_t saved)> done)> save;
    };

    static bool isAcceptableEntryName(const std::string& name);
    void newFolder();
    void addFolder(const std::string& typed);
    void renameFile();
    void renameFileName(const std::string& name, const std::shared_ptr<CFileObject>& file);
    void deleteFile();
    void deleteFiles(const FileList& files);
    // The share sheet for the selection's files, in list order.
    void emailBtnClicked();
    void displayComposerSheet();
    void moveTo();
    std::shared_ptr<CLocalMoveToDelegate::Answer> moveToTargetPath(const std::string& folderPath);
    void moveFilesToPath(const std::string& folderPath);
    void moveKeyFilesToKeyPath(const std::string& keyPath);
    void saveBtnClicked();
    void cancelMoveTo();
    // Closes the pad's detail pane when it shows the entry or something
    // inside it (a file in a folder that is moved or deleted).
    void closeDetailPaneShowing(const std::string& entryPath);

private:
    static std::shared_ptr<CFrameworkViewController> appFramework();
    void presentAlert(const std::optional<std::string>& titleKey, const std::string& messageKey,
                      const std::optional<std::string>& fieldText, bool withCancel,
                      std::function<void(const std::string& text)> onOK = {});
    // Asks for a name in a field showing `shown`; OK hands the typed text to
    // `then` while the browser is still there.
    void askName(const std::string& messageKey, const std::string& shown,
                 std::function<void(CLocalFileViewController& browser, const std::string& typed)> then);
    // Asks for the file's new name, its current name shown; OK renames.
    void askNewName(const std::string& messageKey, const std::shared_ptr<CFileObject>& file);

    CLocalFileViewController& browser_;
};
