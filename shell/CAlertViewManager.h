#pragma once
#include <cstdint>
#include <memory>

#include "core/CCustomStack.h"
#include "core/CoreHooks.h"
#include "platform/ui/UIAlertView.h"
#include "shell/CAlertTaskNode.h"
#include "shell/CAlertUserObject.h"

// The application's one register of message alerts. Screens and services hand
// their alerts to it instead of showing them; it keeps them in a line and puts
// exactly one on screen at a time, the first in line, and shows the next as
// soon as that one is dismissed. Callers ask whether an alert of a kind is
// pending (by the user object registered with it) and which user object
// belongs to an alert. While the lock screen is up it is emptied and refuses
// new alerts.
//
// Main thread only: every operation ends the process when called elsewhere.
class CAlertViewManager : public CAlertTaskNodeDelegate, public std::enable_shared_from_this<CAlertViewManager> {
public:
    // The register installed in the current owner, made on first use.
    static std::shared_ptr<CAlertViewManager> sharedInstance();
    // The shared register as the core's alert register (CoreHooks), so that
    // alerts of the core (low free space) queue here too.
    static CoreHooks::AlertRegister coreAlertRegister();

    CAlertViewManager() = default;

    // Appends the alert to the line and runs the show check. False (nothing
    // added) for no alert or while registration is locked.
    bool registration(std::shared_ptr<platform::UIAlertView> alert);
    bool registrationUserObject(std::shared_ptr<platform::UIAlertView> alert, CAlertUserObject userObject);
    // Takes the alert's node out of the line without dismissing the alert.
    bool removeAlert(const platform::UIAlertView* alert);
    // Empties the line, dismissing every pending alert with button index 0.
    bool removeAllAlert();
    // How many alerts in the line carry that user object.
    int64_t inQuiryUserObject(const CAlertUserObject& userObject) const;
    // The user object registered with the alert; empty when it is not in line.
    CAlertUserObject getUserObjectByAlert(const platform::UIAlertView* alert) const;
    void lockRegistration();
    void unlockRegistration();
    bool isLockManager() const { return isLockManager_; }

    // A node's report that its alert was dismissed.
    void alertTaskNodeCallBack(platform::UIAlertView& alert) override;

    // The steps above are built from.
    int64_t traverseAlert(const platform::UIAlertView* alert) const;
    bool addAlertUserObjectIndex(std::shared_ptr<platform::UIAlertView> alert, CAlertUserObject userObject,
                                 int32_t index);
    // The show check: true when it put an alert on screen.
    bool detectAlertViewList();

    int64_t pendingCount() const { return stack_.lengthStack(); }
    std::shared_ptr<CAlertTaskNode> currentAlertNode() const { return currentAlertNode_; }

private:
    bool isLockManager_ = false;
    CCustomStack<CAlertTaskNode> stack_;
    std::shared_ptr<CAlertTaskNode> currentAlertNode_;
};
