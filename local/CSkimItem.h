#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One file of the preview pager. Every change of item goes through a
// preparation on a thread of its own before the item is shown; this system
// makes no reduced copies of pictures, so the preparation only marks the
// item ready. The flags are written by that thread and read on the main
// thread.
class CSkimItem : public std::enable_shared_from_this<CSkimItem> {
public:
    static std::shared_ptr<CSkimItem> initWithItem(const std::string& item);
    explicit CSkimItem(std::string item) : item_(std::move(item)) {}

    // The file's path (the path of its file URL).
    const std::string& item() const { return item_; }
    // A reduced copy shown instead of the file; never made here.
    const std::optional<std::string>& tmpItem() const { return tmpItem_; }
    void setTmpItem(std::optional<std::string> path) { tmpItem_ = std::move(path); }

    bool tagPreparing() const { return tagPreparing_.load(); }
    void setTagPreparing(bool preparing) { tagPreparing_.store(preparing); }
    // Never goes back to NO once set.
    bool tagPrepared() const { return tagPrepared_.load(); }

    // The preparation, run on a background thread; the completion, when
    // given, then runs on the main thread. Answers whether a reduced copy
    // was written.
    bool prepareTempItemForPreview(std::function<void()> completion);
    bool prepareTempItemForPreview() { return prepareTempItemForPreview(nullptr); }
    void performComplete(const std::function<void()>& completion);
    // An item being prepared may be shown at once; the preparation under way
    // still ends as it would.
    void cancelPreparing();

private:
    std::string item_;
    std::optional<std::string> tmpItem_;
    std::atomic<bool> tagPreparing_{false};
    std::atomic<bool> tagPrepared_{false};
};
