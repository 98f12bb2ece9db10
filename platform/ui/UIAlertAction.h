#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class UIAlertActionStyle : int64_t { Default = 0, Cancel = 1, Destructive = 2 };

// One button of an alert controller, with the handler run after the alert
// has been dismissed by a press on it.
class UIAlertAction {
public:
    using Handler = std::function<void(UIAlertAction&)>;

    UIAlertAction(std::string title, UIAlertActionStyle style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    static std::shared_ptr<UIAlertAction> actionWithTitle(const std::string& title, UIAlertActionStyle style,
                                                          Handler handler = {}) {
        return std::make_shared<UIAlertAction>(title, style, std::move(handler));
    }

    const std::string& title() const { return title_; }
    UIAlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const Handler& handler() const { return handler_; }

private:
    std::string title_;
    UIAlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
};

}  // namespace platform
