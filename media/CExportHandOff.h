#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/ExportTask.h"
#include "media/IMAssetExportCommunication.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIAlertView.h"

class CFileObject;

// The hand-off of a library screen's marked items to upload, share or open
// in: what the running export is for, the screen's keep-awake hold while it
// runs, the file records of the delivered batch, its failure alert, and the
// upload step (the location picker, or the queue of the place a picker page
// was opened for). Each screen (the photo grid, the song list) keeps one and
// calls its own ExportDone() when the files are ready. Main thread only, but
// for exportObjects.
class CExportHandOff {
public:
    // What the running export is for.
    static constexpr uint64_t kOperationNone = 0, kOperationUpload = 2, kOperationShare = 11;

    CExportHandOff() = default;
    ~CExportHandOff();
    CExportHandOff(const CExportHandOff&) = delete;
    CExportHandOff& operator=(const CExportHandOff&) = delete;

    uint64_t operation() const { return operation_; }
    void setOperation(uint64_t operation) { operation_ = operation; }
    // The file records of the last delivered batch.
    const std::vector<std::shared_ptr<CFileObject>>& files() const { return files_; }

    // An export for the operation starts: one keep-awake hold, given back on
    // delivery or refusal (or by the screen's end, should it go first).
    void begin(uint64_t operation);
    void releaseAwakeHold();
    // On a worker: hands the objects to the export coordinator, which tells
    // the receiver (so another screen's export does not take the results).
    static void exportObjects(const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                              const std::vector<ExportObject>& objects);

    // A delivered batch (read during the delivery call): the hold goes, the
    // records are kept; with failures the alert (tagged `failedTag`, its
    // other button going on with the files made), else the screen's
    // ExportDone() on a later turn when files were made.
    template <class Screen>
    void deliver(const std::vector<std::shared_ptr<ExportTask>>& tasks, const std::string& failureKey,
                 int64_t failedTag, const std::shared_ptr<Screen>& screen) {
        if (!readDelivery(tasks, failureKey, failedTag, screen)) return;
        postDone(std::weak_ptr<Screen>(screen));
    }
    // The failure alert's answer: Cancel deletes the copies, the other button
    // goes on with the files made.
    template <class Screen>
    void failureAlertAnswered(int64_t index, const std::shared_ptr<Screen>& screen) {
        if (index == 0) return deleteCopies();
        if (!files_.empty()) postDone(std::weak_ptr<Screen>(screen));
    }

    // The upload step. Outside a picker page: the files are queued and the
    // location picker opens over the application (on the pad keeping the
    // detail pane when asked); the picker makes the tasks. On a picker page:
    // the files become tasks of the place chosen already, and the alert of
    // queued uploads (tagged `queuedTag`) tells the delegate.
    void upload(bool pickerPage, bool keepDetail, int64_t queuedTag,
                const std::weak_ptr<platform::UIAlertViewDelegate>& delegate);

private:
    // Keeps the records; false when the screen has no done step to run now.
    bool readDelivery(const std::vector<std::shared_ptr<ExportTask>>& tasks, const std::string& failureKey,
                      int64_t failedTag, const std::weak_ptr<platform::UIAlertViewDelegate>& delegate);
    void deleteCopies();
    template <class Screen>
    static void postDone(std::weak_ptr<Screen> screen) {
        platform::RunLoop::main().post([screen] {
            if (auto s = screen.lock()) s->ExportDone();
        });
    }

    uint64_t operation_ = kOperationNone;
    bool holdsAwake_ = false;
    std::vector<std::shared_ptr<CFileObject>> files_;
};
