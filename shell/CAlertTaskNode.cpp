/*
 * Puts a node between an alert and the delegate it had. Each of the six event handlers keeps the
 * node alive, locks the saved delegate and forwards the event if that delegate still exists. Only
 * the did-dismiss handler goes further and reports to the manager, which then takes the node out
 * of its line and checks which alert to show next.
 */
#include "shell/CAlertTaskNode.h"

std::shared_ptr<CAlertTaskNode> CAlertTaskNode::initAlertUserDataWithTarget(
    std::shared_ptr<platform::UIAlertView> alert, CAlertUserObject userObject,
    std::weak_ptr<CAlertTaskNodeDelegate> target) {
    auto node = std::make_shared<CAlertTaskNode>();
    node->alertViewObject_ = std::move(alert);
    node->userObjcet_ = std::move(userObject);
    node->alertManagerDelegate_ = std::move(target);
    if (node->alertViewObject_) {
        // The old delegate must be read before the node takes the slot. In the other order the
        // node would save itself and forward each event to itself without end.
        node->alertViewDelegate_ = node->alertViewObject_->weakDelegate();
        node->alertViewObject_->setDelegate(node);
    }
    return node;
}

// Each event goes on to the saved delegate with the same arguments. The node
// keeps itself alive for the call: the delegate may remove it from the line.

void CAlertTaskNode::alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) {
    auto keep = shared_from_this();
    if (auto delegate = alertViewDelegate_.lock()) delegate->alertViewClickedButtonAtIndex(alert, index);
}

void CAlertTaskNode::alertViewDidDismissWithButtonIndex(platform::UIAlertView& alert, int64_t index) {
    auto keep = shared_from_this();
    if (auto delegate = alertViewDelegate_.lock()) delegate->alertViewDidDismissWithButtonIndex(alert, index);
    // Reported last, so the original delegate can still look up the alert's user object in the
    // line. It does not depend on that delegate: if it is gone, the line still moves on.
    if (auto manager = alertManagerDelegate_.lock()) manager->alertTaskNodeCallBack(alert);
}

void CAlertTaskNode::alertViewWillDismissWithButtonIndex(platform::UIAlertView& alert, int64_t index) {
    auto keep = shared_from_this();
    if (auto delegate = alertViewDelegate_.lock()) delegate->alertViewWillDismissWithButtonIndex(alert, index);
}

void CAlertTaskNode::alertViewCancel(platform::UIAlertView& alert) {
    auto keep = shared_from_this();
    if (auto delegate = alertViewDelegate_.lock()) delegate->alertViewCancel(alert);
}

void CAlertTaskNode::didPresentAlertView(platform::UIAlertView& alert) {
    auto keep = shared_from_this();
    if (auto delegate = alertViewDelegate_.lock()) delegate->didPresentAlertView(alert);
}

void CAlertTaskNode::willPresentAlertView(platform::UIAlertView& alert) {
    auto keep = shared_from_this();
    if (auto delegate = alertViewDelegate_.lock()) delegate->willPresentAlertView(alert);
}
