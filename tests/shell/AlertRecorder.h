#pragma once
// An alert delegate for the shell tests that writes every alert event into a
// shared log as "<title>.<event>[:<index>]" and can run code inside the
// button handler.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIAlertView.h"

namespace quilltest {

class AlertRecorder : public platform::UIAlertViewDelegate, public std::enable_shared_from_this<AlertRecorder> {
public:
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override {
        note(alert, "clicked:" + std::to_string(index));
        if (onClicked) onClicked(alert, index);
    }
    void alertViewCancel(platform::UIAlertView& alert) override { note(alert, "cancel"); }
    void willPresentAlertView(platform::UIAlertView& alert) override { note(alert, "willPresent"); }
    void didPresentAlertView(platform::UIAlertView& alert) override { note(alert, "didPresent"); }
    void alertViewWillDismissWithButtonIndex(platform::UIAlertView& alert, int64_t index) override {
        note(alert, "willDismiss:" + std::to_string(index));
    }
    void alertViewDidDismissWithButtonIndex(platform::UIAlertView& alert, int64_t index) override {
        note(alert, "didDismiss:" + std::to_string(index));
    }

    // An alert titled `title` with an OK button (index 0) and, when given,
    // one other button, whose delegate is this recorder.
    std::shared_ptr<platform::UIAlertView> makeAlert(const std::string& title,
                                                     const std::vector<std::string>& others = {}) {
        return std::make_shared<platform::UIAlertView>(title, "", weak_from_this(), std::string("OK"), others);
    }

    std::vector<std::string> log;
    std::function<void(platform::UIAlertView&, int64_t)> onClicked;

private:
    void note(platform::UIAlertView& alert, const std::string& event) { log.push_back(alert.title() + "." + event); }
};

}  // namespace quilltest
