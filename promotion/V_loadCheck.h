#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWebView.h"
#include "promotion/Msg.h"

namespace platform {
class HttpCall;
class Timer;
struct HttpResponse;
}  // namespace platform

// Told once that a message check is over, with the caller's value.
class V_loadCheckDelegate {
public:
    virtual ~V_loadCheckDelegate() = default;
    virtual void loadCheckEnd(const std::string& /*param*/) {}
};

// Asks the maker's service for messages to show at start-up and, when the
// service says so and the repetition rule allows, shows them in a panel over
// the whole window: text messages or one web page, with buttons that close
// the panel, open an update link or end the application. Every check ends
// in endLoad exactly once, which tells the delegate. One panel at a time;
// a check keeps its panel alive until it has ended. Main thread.
class V_loadCheck : public platform::UIView {
public:
    // The check kept while it runs, held by the current owner.
    struct KeptLoadCheck;
    static constexpr const char* kInterfaceFile = "V_loadCheck";
    static constexpr const char* kRequestPath = "/app_services/common/getMessage.php";
    static constexpr const char* kShowVersionKey = "Key_msg_show_version";
    static constexpr const char* kIntermissionCountKey = "Key_msg_intermission_count";

    V_loadCheck();
    ~V_loadCheck() override;

    // Discards an earlier panel, lays a new one over the root screen of the
    // key window and starts its check; answers the panel.
    static std::shared_ptr<V_loadCheck> checkWithDelegateParamTimeout(std::weak_ptr<V_loadCheckDelegate> delegate,
                                                                      const std::string& param, double timeout);
    // The panel of the latest check, while one is kept.
    static std::shared_ptr<V_loadCheck> currentPanel();
    static void registerInterfaceFile();

    // The request body: the bundle identifier, the short version and the
    // first preferred language, as a JSON object in that order, no spaces.
    static std::string requestBody();
    // The value of a reply field as text (a number as its digits, true and
    // false as 1 and 0); none when it is absent, null or a container.
    static std::optional<std::string> replyText(const nlohmann::json& reply, const char* key);
    // The leading integer of a text (0 when it has none).
    static int64_t leadingInteger(const std::optional<std::string>& text);

    void requestCheck();
    void endLoad();
    void timer_timeout();
    // The messages of the reply; none when "msg" is missing, not a list or
    // holds no message.
    static std::optional<std::vector<std::shared_ptr<Msg>>> getMsg(const nlohmann::json& reply);
    bool isLoadNecessary();
    void prepareUI();
    void setShow_type(int32_t type);
    void loadTextMsg(const platform::Rect& rect);
    void loadHtmlMsg(const platform::Rect& rect);
    void pBtn_closeClick();
    void pBtn_updateClick();
    void pBtn_exitClick();

    int32_t show_type() const { return show_type_; }
    int32_t msg_type() const { return msg_type_; }
    int32_t msg_show_type() const { return msg_show_type_; }
    int64_t msg_intermission() const { return msg_intermission_; }
    double timeout() const { return timeout_; }
    const std::string& param() const { return param_; }
    const std::vector<std::shared_ptr<Msg>>& msg() const { return msg_; }
    const std::string& button_yes_title() const { return button_yes_title_; }
    const std::string& button_no_title() const { return button_no_title_; }
    std::shared_ptr<platform::UIView> pV_content() const { return pV_content_.lock(); }
    std::shared_ptr<platform::UIImageView> pV_content_bg() const { return pV_content_bg_.lock(); }
    std::shared_ptr<platform::UIActivityIndicatorView> pV_indicator() const { return pV_indicator_.lock(); }
    const std::shared_ptr<platform::UIScrollView>& pVscroll() const { return pVscroll_; }
    const std::shared_ptr<platform::UIWebView>& pVweb() const { return pVweb_; }
    const std::shared_ptr<platform::UIButton>& pBtn_ok() const { return pBtn_ok_; }
    const std::shared_ptr<platform::UIButton>& pBtn_cancel() const { return pBtn_cancel_; }
    bool isEnded() const { return ended_; }

private:
    void connectionDidFinish(const platform::HttpResponse& response);
    std::shared_ptr<platform::UIButton> makeButton(const char* imageName, void (V_loadCheck::*action)());
    void stopRequest();
    std::optional<std::string> firstMessageURL() const;
    // The panel with the buttons added to it.
    std::shared_ptr<platform::UIView> contentWithButtons();

    int32_t show_type_ = 0;
    int32_t msg_type_ = 0;
    int32_t msg_show_type_ = 0;
    std::shared_ptr<platform::Timer> timer_;
    std::weak_ptr<V_loadCheckDelegate> delegate_;
    double timeout_ = 0;
    int64_t msg_intermission_ = 0;
    std::vector<std::shared_ptr<Msg>> msg_;
    std::string button_yes_title_;
    std::string button_no_title_;
    std::shared_ptr<platform::HttpCall> connection_;
    uint64_t generation_ = 0;
    std::string param_;
    std::weak_ptr<platform::UIView> pV_content_;
    std::weak_ptr<platform::UIImageView> pV_content_bg_;
    std::weak_ptr<platform::UIActivityIndicatorView> pV_indicator_;
    std::shared_ptr<platform::UIScrollView> pVscroll_;
    std::shared_ptr<platform::UIWebView> pVweb_;
    std::shared_ptr<platform::UIButton> pBtn_ok_;
    std::shared_ptr<platform::UIButton> pBtn_cancel_;
    bool ended_ = false;
};
