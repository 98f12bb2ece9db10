#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CFileObject;
class CLocalFileViewController;
class CTaskObject;

// The transfers started from the local browser. Upload: the marked entries
// of the shown list, folders as the files under them, queued in the task
// centre, then the location picker chooses the target. Download: the listed
// folder becomes the local target and the picker chooses what to fetch.
// Upload from the picker: the marked entries become tasks at once. A
// download into the listed folder scans it again. Owned by the browser it
// serves; main thread only.
class CLocalFileTransfers {
public:
    explicit CLocalFileTransfers(CLocalFileViewController& browser) : browser_(browser) {}

    void uploadFile();
    void downLoadFile();
    void uploadFromBtnClicked();
    // Scans the folder again a moment after a download into it finished,
    // once for many that finish together, unless rows are being marked.
    void downloadDidFinish(const CTaskObject& task);

private:
    // Queues a file, or the files under a folder, in the task centre.
    static void queueExpanded(const std::shared_ptr<CFileObject>& file);
    // Presents the location picker in the mode over the application.
    void presentPicker(uint64_t mode);
    void presentAlert(const std::optional<std::string>& titleKey, const std::string& messageKey,
                      const std::optional<std::string>& fieldText, bool withCancel,
                      std::function<void(const std::string& text)> onOK = {});

    CLocalFileViewController& browser_;
};
