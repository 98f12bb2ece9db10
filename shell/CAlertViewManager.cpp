#include "shell/CAlertViewManager.h"

#include <vector>

#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"

namespace {

// The line and the alerts on screen belong to the main thread.
#define QUILL_MAIN_THREAD_ONLY() platform::RunLoop::requireMainThread("CAlertViewManager", __func__)

}  // namespace

std::shared_ptr<CAlertViewManager> CAlertViewManager::sharedInstance() {
    QUILL_MAIN_THREAD_ONLY();
    return platform::InstanceOwner::shared<CAlertViewManager>();
}

CoreHooks::AlertRegister CAlertViewManager::coreAlertRegister() {
    CoreHooks::AlertRegister hook;
    // The core may ask from any thread; the register itself is reached on the
    // main thread only.
    hook.inQuiryUserObject = [](const std::string& userObject) -> int64_t {
        int64_t count = 0;
        platform::RunLoop::main().postAndWait(
            [&] { count = CAlertViewManager::sharedInstance()->inQuiryUserObject(CAlertUserObject(userObject)); });
        return count;
    };
    hook.registration = [](std::shared_ptr<platform::UIAlertView> alert, const std::string& userObject) {
        bool added = false;
        platform::RunLoop::main().postAndWait([&] {
            added = CAlertViewManager::sharedInstance()->registrationUserObject(std::move(alert),
                                                                                CAlertUserObject(userObject));
        });
        return added;
    };
    hook.makeInformingAlert = [](const std::string& title, const std::string& message, const std::string& button) {
        return std::make_shared<platform::UIAlertView>(title, message, std::weak_ptr<platform::UIAlertViewDelegate>(),
                                                       button);
    };
    return hook;
}

bool CAlertViewManager::registration(std::shared_ptr<platform::UIAlertView> alert) {
    return registrationUserObject(std::move(alert), CAlertUserObject());
}

bool CAlertViewManager::registrationUserObject(std::shared_ptr<platform::UIAlertView> alert,
                                               CAlertUserObject userObject) {
    QUILL_MAIN_THREAD_ONLY();
    bool added = addAlertUserObjectIndex(std::move(alert), std::move(userObject),
                                         static_cast<int32_t>(stack_.lengthStack()));
    detectAlertViewList();
    return added;
}

bool CAlertViewManager::removeAlert(const platform::UIAlertView* alert) {
    QUILL_MAIN_THREAD_ONLY();
    int64_t index = traverseAlert(alert);
    if (index < 0) return false;
    return stack_.deleteDataAtIndex(index);
}

bool CAlertViewManager::removeAllAlert() {
    QUILL_MAIN_THREAD_ONLY();
    // Every node leaves the line before any alert goes: dismissals here are
    // immediate, and the report of the first must find an empty line, or it
    // would put the next pending alert on screen.
    std::vector<std::shared_ptr<CAlertTaskNode>> nodes;
    while (auto node = stack_.popData()) nodes.push_back(std::move(node));
    stack_.emptyStack();
    for (const auto& node : nodes) {
        if (const auto& alert = node->alertViewObject()) alert->dismissWithClickedButtonIndex(0, true);
    }
    return true;
}

int64_t CAlertViewManager::inQuiryUserObject(const CAlertUserObject& userObject) const {
    QUILL_MAIN_THREAD_ONLY();
    int64_t count = 0;
    const int64_t length = stack_.lengthStack();
    for (int64_t i = 0; i < length; ++i) {
        auto node = stack_.elementDataAtIndex(i);
        if (node && node->userObjcet() == userObject) ++count;
    }
    return count;
}

CAlertUserObject CAlertViewManager::getUserObjectByAlert(const platform::UIAlertView* alert) const {
    QUILL_MAIN_THREAD_ONLY();
    int64_t index = traverseAlert(alert);
    if (index < 0) return {};
    auto node = stack_.elementDataAtIndex(index);
    return node ? node->userObjcet() : CAlertUserObject();
}

void CAlertViewManager::lockRegistration() {
    QUILL_MAIN_THREAD_ONLY();
    isLockManager_ = true;
}

void CAlertViewManager::unlockRegistration() {
    QUILL_MAIN_THREAD_ONLY();
    isLockManager_ = false;
}

void CAlertViewManager::alertTaskNodeCallBack(platform::UIAlertView& alert) {
    QUILL_MAIN_THREAD_ONLY();
    auto keep = shared_from_this();
    removeAlert(&alert);
    detectAlertViewList();
}

int64_t CAlertViewManager::traverseAlert(const platform::UIAlertView* alert) const {
    if (!alert) return -1;
    const int64_t length = stack_.lengthStack();
    for (int64_t i = 0; i < length; ++i) {
        auto node = stack_.elementDataAtIndex(i);
        if (node && node->alertViewObject().get() == alert) return i;
    }
    return -1;
}

bool CAlertViewManager::addAlertUserObjectIndex(std::shared_ptr<platform::UIAlertView> alert,
                                                CAlertUserObject userObject, int32_t index) {
    QUILL_MAIN_THREAD_ONLY();
    if (!alert || isLockManager_) return false;
    auto node = CAlertTaskNode::initAlertUserDataWithTarget(std::move(alert), std::move(userObject),
                                                            weak_from_this());
    return stack_.insertDataAtIndex(std::move(node), index);
}

bool CAlertViewManager::detectAlertViewList() {
    QUILL_MAIN_THREAD_ONLY();
    if (stack_.isEmpty()) return false;
    // The alert last put on screen leaves it when it no longer heads the line
    // (taken out, or something was put before it).
    if (currentAlertNode_) {
        auto shown = currentAlertNode_->alertViewObject();
        if (shown && shown->isVisible() && traverseAlert(shown.get()) != 0) {
            shown->dismissWithClickedButtonIndex(0, true);
        }
    }
    // The dismissal above may have changed the line (its report runs this
    // check again), so the head is read only now.
    auto first = stack_.topElementData();
    if (!first) return false;
    auto alert = first->alertViewObject();
    if (alert && !alert->isVisible()) {
        currentAlertNode_ = first;
        alert->show();
        return true;
    }
    return false;
}
