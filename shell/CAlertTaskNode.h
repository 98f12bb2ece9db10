#pragma once
#include <memory>

#include "platform/ui/UIAlertView.h"
#include "shell/CAlertUserObject.h"

// Told by a node once its alert has been dismissed.
class CAlertTaskNodeDelegate {
public:
    virtual ~CAlertTaskNodeDelegate() = default;
    virtual void alertTaskNodeCallBack(platform::UIAlertView& alert) = 0;
};

// One registered alert: the node takes the alert's delegate slot, passes each
// alert event on to the delegate the alert had before (while that one still
// exists), and reports the dismissal to the register after passing it on.
//
// The node owns its alert and user object; the alert holds the node weakly
// and the node holds the register weakly, so nothing keeps itself alive: the
// register's line (or its current-node field) is what keeps a node.
class CAlertTaskNode : public platform::UIAlertViewDelegate, public std::enable_shared_from_this<CAlertTaskNode> {
public:
    // Stores the three, saves the alert's present delegate and puts the new
    // node in its place.
    static std::shared_ptr<CAlertTaskNode> initAlertUserDataWithTarget(
        std::shared_ptr<platform::UIAlertView> alert, CAlertUserObject userObject,
        std::weak_ptr<CAlertTaskNodeDelegate> target);

    const std::shared_ptr<platform::UIAlertView>& alertViewObject() const { return alertViewObject_; }
    const CAlertUserObject& userObjcet() const { return userObjcet_; }
    std::shared_ptr<platform::UIAlertViewDelegate> alertViewDelegate() const { return alertViewDelegate_.lock(); }

    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;
    void alertViewDidDismissWithButtonIndex(platform::UIAlertView& alert, int64_t index) override;
    void alertViewWillDismissWithButtonIndex(platform::UIAlertView& alert, int64_t index) override;
    void alertViewCancel(platform::UIAlertView& alert) override;
    void didPresentAlertView(platform::UIAlertView& alert) override;
    void willPresentAlertView(platform::UIAlertView& alert) override;

private:
    std::shared_ptr<platform::UIAlertView> alertViewObject_;
    std::weak_ptr<CAlertTaskNodeDelegate> alertManagerDelegate_;
    CAlertUserObject userObjcet_;
    std::weak_ptr<platform::UIAlertViewDelegate> alertViewDelegate_;
};
