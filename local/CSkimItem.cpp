/*
 * Marks a preview item ready at once, without writing a copy, and posts any completion to the main
 * run loop.
 */
#include "local/CSkimItem.h"

#include "platform/services/RunLoop.h"

std::shared_ptr<CSkimItem> CSkimItem::initWithItem(const std::string& item) {
    return std::make_shared<CSkimItem>(item);
}

bool CSkimItem::prepareTempItemForPreview(std::function<void()> completion) {
    // Every system version counts as one that shows the file itself: no copy.
    tagPreparing_.store(false);
    tagPrepared_.store(true);
    if (completion) {
        // The posted block owns the item, which therefore lives until its completion has run;
        // shared_from_this() requires an item held by a shared_ptr.
        auto self = shared_from_this();
        platform::RunLoop::main().post(
            [self, completion = std::move(completion)] { self->performComplete(completion); });
    }
    return false;
}

void CSkimItem::performComplete(const std::function<void()>& completion) {
    if (completion) completion();
}

void CSkimItem::cancelPreparing() {
    if (tagPreparing_.load() && !tagPrepared_.load()) tagPrepared_.store(true);
}
