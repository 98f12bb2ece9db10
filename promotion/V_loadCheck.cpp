/*
 * Asks a service whether a message is due and shows it in a panel over the root view.
 * checkWithDelegateParamTimeout replaces the kept panel, shows a spinner and calls requestCheck,
 * which runs the call and a timer side by side. connectionDidFinish reads the reply,
 * isLoadNecessary consults the stored settings, and prepareUI builds the buttons with either text
 * labels or a web page. A finished check goes through endLoad, which tells the delegate once.
 * stopRequest raises a generation number, so that the late end of a call or timer is ignored.
 */
#include "promotion/V_loadCheck.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/services/Bundle.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/services/Timer.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/ViewInterfaceFile.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "promotion/InterfaceCaller.h"

using namespace platform;

// The panel of the latest check.
struct V_loadCheck::KeptLoadCheck {
    std::shared_ptr<V_loadCheck> panel;
};

namespace {

constexpr double kButtonWidth = 97;
constexpr double kButtonHeight = 45;
constexpr double kLabelWidth = 195;
constexpr double kLabelMaxHeight = 1024;
// This area and the next end above the buttons that setShow_type places: 90 + 98 = 188 against
// 196, and 40 + 190 = 230 against 242.
const Rect kOneMessageRect(20, 90, 210, 98);
const Rect kMessagesRect(20, 40, 210, 190);

// The height of the text wrapped at 195 points, held to 1024 so that one very long message cannot
// make an endless label.
double labelHeight(const std::string& text, const Font& font) {
    const Size size = TextMetrics::sizeOfText(text, font, kLabelWidth);
    return std::min(size.height, kLabelMaxHeight);
}

// A plain cast could wrap: 4294967297 would become 1 and pass for a known type. Clamped it is
// 2147483647, which matches no case.
int32_t clampedInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
}  // namespace

V_loadCheck::V_loadCheck() = default;

V_loadCheck::~V_loadCheck() {
    if (connection_) connection_->cancel();
    if (timer_) timer_->invalidate();
}

// The builder sets up the fixed parts of a panel. The spinner is a sibling of the content box, not
// its child, so it can show while the box is hidden.
void V_loadCheck::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] {
        auto panel = std::make_shared<V_loadCheck>();
        panel->setBackgroundColor(Color::rgba(0, 0, 0, 0.5));
        auto content = std::make_shared<UIView>(Rect(0, 0, 250, 297));
        // Flexible margins on all four sides keep the box centred when the panel is resized; the
        // spinner takes the same mask.
        content->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                     UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        auto background = std::make_shared<UIImageView>(Rect(0, 0, 250, 297));
        content->addSubview(background);
        auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
        indicator->setAutoresizingMask(content->autoresizingMask());
        panel->addSubview(content);
        panel->addSubview(indicator);
        panel->pV_content_ = content;
        panel->pV_content_bg_ = background;
        panel->pV_indicator_ = indicator;
        return panel;
    });
}

std::shared_ptr<V_loadCheck> V_loadCheck::currentPanel() {
    auto kept = InstanceOwner::installed<V_loadCheck::KeptLoadCheck>();
    return kept ? kept->panel : nullptr;
}

std::shared_ptr<V_loadCheck> V_loadCheck::checkWithDelegateParamTimeout(std::weak_ptr<V_loadCheckDelegate> delegate,
                                                                       const std::string& param, double timeout) {
    auto kept = InstanceOwner::shared<V_loadCheck::KeptLoadCheck>();
    if (kept->panel) kept->panel->removeFromSuperview();
    kept->panel.reset();
    // Has to come before the lookup below, which asks for the same file name.
    registerInterfaceFile();
    auto panel = InterfaceFile::firstObjectOfClass<V_loadCheck>(kInterfaceFile);
    // Without a panel no check is started, and the delegate is not called; the null result is the
    // sign of it.
    if (!panel) return nullptr;
    kept->panel = panel;
    panel->delegate_ = std::move(delegate);
    panel->param_ = param;
    panel->timeout_ = timeout;
    if (auto indicator = panel->pV_indicator()) {
        indicator->setHidden(false);
        indicator->startAnimating();
    }
    // Hidden until prepareUI has a message to show and swaps it with the spinner.
    if (auto content = panel->pV_content()) content->setHidden(true);
    auto window = UIWindow::keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    // With no key window or root controller the panel is not shown, but the check still runs.
    if (root) {
        auto view = root->view();
        panel->setFrame(view->bounds());
        // The panel fills the root view, so half the size of the bounds is its middle: 320 x 480
        // gives (160, 240).
        const Point middle{view->bounds().size.width / 2, view->bounds().size.height / 2};
        if (auto content = panel->pV_content()) content->setCenter(middle);
        if (auto indicator = panel->pV_indicator()) indicator->setCenter(middle);
        view->addSubview(panel);
    }
    // Comes last because the check can end at once when no service is configured. The panel is
    // then already in place to be removed, and the delegate is told before this method returns.
    panel->requestCheck();
    return panel;
}

std::string V_loadCheck::requestBody() {
    const auto& bundle = Bundle::mainBundle();
    const auto languages = bundle.preferredLanguages();
    // Members in this order; the library escapes what a plain value never has.
    nlohmann::ordered_json body;
    body["bundle"] = bundle.bundleIdentifier();
    body["version"] = bundle.shortVersionString();
    body["locale"] = languages.empty() ? std::string() : languages.front();
    // The replace handler puts the Unicode replacement character where bytes are not valid UTF-8;
    // the default handler would throw. An indent of -1 keeps the text on one line.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The number is raised before anything is cancelled, so an end already on its way no longer
// matches the one it captured. May be called with nothing running.
void V_loadCheck::stopRequest() {
    ++generation_;
    if (connection_) connection_->cancel();
    connection_.reset();
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void V_loadCheck::requestCheck() {
    QUILL_MAIN_THREAD("V_loadCheck");
    stopRequest();
    auto url = InterfaceCaller::serviceURL(kRequestPath);
    if (!url) {
        UILog::warn("no options service is configured (QUILLMERE_OPTIONS_HOST)");
        endLoad();
        return;
    }
    const auto request = InterfaceCaller::serviceRequest(*url, requestBody());
    // The check holds its panel until it has ended.
    auto self = std::static_pointer_cast<V_loadCheck>(shared_from_this());
    // Read after stopRequest, so it belongs to this request and stays current until the next stop.
    const uint64_t generation = generation_;
    connection_ = HttpCall::start(
        "message check", [request](HttpCall& call) { return call.perform(request); }, {},
        [self, generation](const HttpResponse& response) {
            if (self->generation_ == generation) self->connectionDidFinish(response);
        });
    // Fires once. Whichever comes first, the reply or the timer, leads to stopRequest and so
    // silences the other.
    timer_ = Timer::scheduledTimer(timeout_, false, [self, generation](Timer&) {
        if (self->generation_ == generation) self->timer_timeout();
    });
}

void V_loadCheck::timer_timeout() { endLoad(); }

void V_loadCheck::endLoad() {
    QUILL_MAIN_THREAD("V_loadCheck");
    stopRequest();
    // Completion, failure, time-out and the buttons all end here; only the
    // first counts.
    if (ended_) return;
    // Set before the delegate is told, so a delegate that calls back into the panel cannot end the
    // check twice.
    ended_ = true;
    // Leaving the view can drop a reference, and the delegate may start a new check that resets
    // the kept pointer. This reference carries the panel through both.
    auto keep = std::static_pointer_cast<V_loadCheck>(shared_from_this());
    removeFromSuperview();
    if (auto delegate = delegate_.lock()) delegate->loadCheckEnd(param_);
}

// Gives callers one text form whatever type the service sent: true, 1 and "1" all become "1". A
// null, an array or an object gives the same result as a missing key.
std::optional<std::string> V_loadCheck::replyText(const nlohmann::json& reply, const char* key) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find(key);
    if (it == reply.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return std::string(it->get<bool>() ? "1" : "0");
    // Tested before the signed case, because is_number_integer also holds for unsigned values, and
    // those above the int64_t range would come out wrong there.
    if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    if (it->is_number_float()) {
        char text[64];
        // This format drops trailing zeros: 1.0 gives "1" and 2.5 gives "2.5".
        std::snprintf(text, sizeof text, "%.15g", it->get<double>());
        return std::string(text);
    }
    return std::nullopt;
}

// Reads blanks, one optional sign and digits, and stops at the first other character: " -12ab"
// gives -12, while "abc" and a missing text give 0.
int64_t V_loadCheck::leadingInteger(const std::optional<std::string>& text) {
    if (!text) return 0;
    size_t i = 0;
    while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i]))) ++i;
    bool negative = false;
    // The comparison reads the sign while the index steps past it, for a plus as for a minus.
    if (i < text->size() && ((*text)[i] == '-' || (*text)[i] == '+')) negative = (*text)[i++] == '-';
    int64_t value = 0;
    for (; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])); ++i) {
        // The range test divides the limit instead of multiplying the value, so it cannot overflow
        // itself. For digit 8 the bound is 922337203685477579, so 922337203685477580 followed by
        // an 8 is past the range.
        const int digit = (*text)[i] - '0';
        // Past the range the value stays at its end.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return negative ? std::numeric_limits<int64_t>::min()
                                                                                        : std::numeric_limits<int64_t>::max();
        value = value * 10 + digit;
    }
    // The value is at most the int64_t maximum here, so its negation fits.
    return negative ? -value : value;
}

// Entries that Msg::fromReplyObject turns down are skipped. A list left empty becomes nullopt, so
// a returned list has at least one message, and prepareUI can take any size other than 1 to mean
// several.
std::optional<std::vector<std::shared_ptr<Msg>>> V_loadCheck::getMsg(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto list = reply.find("msg");
    if (list == reply.end() || !list->is_array()) return std::nullopt;
    std::vector<std::shared_ptr<Msg>> messages;
    for (const auto& object : *list) {
        if (auto msg = Msg::fromReplyObject(object)) messages.push_back(std::move(msg));
    }
    if (messages.empty()) return std::nullopt;
    return messages;
}

void V_loadCheck::connectionDidFinish(const HttpResponse& response) {
    // Stops the timer too; left running, it would close the panel while the message is being read.
    stopRequest();
    if (ended_) return;
    const auto reply = InterfaceCaller::dealWithResponse(response);
    // A missing flag is an empty optional and so unequal to "1". It ends the check just as an
    // unusable reply does.
    if (reply && replyText(*reply, "flag_show_msg") == std::optional<std::string>("1")) {
        // A missing or non-numeric type becomes 0, a kind that prepareUI ends without showing. A
        // show type of 0, in contrast, means show each time.
        msg_type_ = clampedInt32(leadingInteger(replyText(*reply, "flag_msg_type")));
        msg_show_type_ = clampedInt32(leadingInteger(replyText(*reply, "flag_msg_show_type")));
        button_yes_title_ = replyText(*reply, "button_yes_title").value_or("");
        button_no_title_ = replyText(*reply, "button_no_title").value_or("");
        msg_intermission_ = leadingInteger(replyText(*reply, "msg_intermission"));
        // Looked at before isLoadNecessary, because that call records a showing. A reply without
        // messages must not use up the one showing of a version.
        auto messages = getMsg(*reply);
        if (messages) {
            msg_ = std::move(*messages);
            if (isLoadNecessary()) {
                prepareUI();
                return;
            }
        }
    }
    endLoad();
}

// Answers and updates the stored state in one step, so a second call for the same reply can give
// another answer; call it once per reply. Show types other than 1 and 3 store nothing.
bool V_loadCheck::isLoadNecessary() {
    QUILL_MAIN_THREAD("V_loadCheck");
    auto& defaults = UserDefaults::standard();
    const std::string version = Bundle::mainBundle().shortVersionString();
    // Types 1 and 3 share this key, so a version recorded under one type counts as seen under the
    // other.
    const auto stored = defaults.stringForKey(kShowVersionKey);
    switch (msg_show_type_) {
        case 1:
            // Once per version.
            if (stored == version) return false;
            defaults.setString(kShowVersionKey, version);
            defaults.synchronize();
            return true;
        case 3: {
            // Every msg_intermission-th check within a version.
            if (stored != version) {
                // A new version shows at once and starts the count again at 0.
                defaults.setString(kShowVersionKey, version);
                defaults.synchronize();
                defaults.setInteger(kIntermissionCountKey, 0);
                defaults.synchronize();
                return true;
            }
            const int64_t count = defaults.integerForKey(kIntermissionCountKey) + 1;
            // With an interval of 3, the checks after a showing count 1, 2, 3, and the third shows
            // and resets the count. An interval of 1 or less shows each time.
            const bool show = count >= msg_intermission_;
            defaults.setInteger(kIntermissionCountKey, show ? 0 : count);
            defaults.synchronize();
            return show;
        }
        default:
            return true;
    }
}

// The member function pointer decides what a tap does. The panel is captured weakly because it
// owns the button, and the frame's origin stays at 0 until setShow_type places it.
std::shared_ptr<UIButton> V_loadCheck::makeButton(const char* imageName, void (V_loadCheck::*action)()) {
    auto button = std::make_shared<UIButton>(Rect(0, 0, kButtonWidth, kButtonHeight));
    button->setBackgroundImageForState(UIImage::imageNamed(imageName), UIControlStateNormal);
    std::weak_ptr<V_loadCheck> weak = std::static_pointer_cast<V_loadCheck>(shared_from_this());
    button->addAction(
        [weak, action](UIControl&) {
            if (auto self = weak.lock()) ((*self).*action)();
        },
        UIControlEventTouchUpInside);
    return button;
}

// Picks the buttons by msg_type_: 1 closes, 2 asks the application to end, 3 offers update or
// close, 4 offers just the update, and 5 shows a web page with a close button. The order matters:
// buttons are made first, then setShow_type places and titles them, and the load methods add them
// to the content.
void V_loadCheck::prepareUI() {
    QUILL_MAIN_THREAD("V_loadCheck");
    if (pBtn_ok_) pBtn_ok_->removeFromSuperview();
    if (pBtn_cancel_) pBtn_cancel_->removeFromSuperview();
    pBtn_ok_.reset();
    pBtn_cancel_.reset();
    if (auto content = pV_content()) content->setHidden(false);
    if (auto indicator = pV_indicator()) {
        indicator->stopAnimating();
        indicator->setHidden(true);
    }
    switch (msg_type_) {
        case 1:
            pBtn_ok_ = makeButton("loadcheck_ok", &V_loadCheck::pBtn_closeClick);
            break;
        case 2:
            pBtn_ok_ = makeButton("loadcheck_ok", &V_loadCheck::pBtn_exitClick);
            break;
        case 3:
            pBtn_ok_ = makeButton("loadcheck_ok", &V_loadCheck::pBtn_updateClick);
            pBtn_cancel_ = makeButton("loadcheck_cancel", &V_loadCheck::pBtn_closeClick);
            break;
        case 4:
            pBtn_ok_ = makeButton("loadcheck_ok", &V_loadCheck::pBtn_updateClick);
            break;
        case 5:
            pBtn_ok_ = makeButton("loadcheck_ok", &V_loadCheck::pBtn_closeClick);
            setShow_type(3);
            loadHtmlMsg(kMessagesRect);
            return;
        default:
            // A kind of panel this application does not know ends the check.
            setShow_type(0);
            endLoad();
            return;
    }
    // Layouts 1 and 2 are for a single message, 3 and 4 for several; the even ones have two
    // buttons. Three messages with two buttons give layout 4.
    const bool twoButtons = pBtn_cancel_ != nullptr;
    if (msg_.size() == 1) {
        setShow_type(twoButtons ? 2 : 1);
        loadTextMsg(kOneMessageRect);
    } else {
        setShow_type(twoButtons ? 4 : 3);
        loadTextMsg(kMessagesRect);
    }
}

void V_loadCheck::setShow_type(int32_t type) {
    QUILL_MAIN_THREAD("V_loadCheck");
    show_type_ = type;
    struct Layout {
        const char* background;
        double buttonsY;
        double okX;
        bool second;
    };
    // In the box 250 wide, a lone button 97 wide at x = 77 sits in the middle. Of two, the cancel
    // button covers 20 to 117 and the other 133 to 230, each 20 from its edge.
    Layout layout{};
    switch (type) {
        case 1: layout = {"loadcheck_bg_1", 196, 77, false}; break;
        case 2: layout = {"loadcheck_bg_1", 196, 133, true}; break;
        case 3: layout = {"loadcheck_bg_2", 242, 77, false}; break;
        case 4: layout = {"loadcheck_bg_2", 242, 133, true}; break;
        // The type is recorded by now, but the picture and the buttons stay as they were.
        default: return;
    }
    if (auto background = pV_content_bg()) background->setImage(UIImage::imageNamed(layout.background));
    if (pBtn_ok_) {
        pBtn_ok_->setFrame(Rect(layout.okX, layout.buttonsY, kButtonWidth, kButtonHeight));
        pBtn_ok_->setTitleForState(button_yes_title_, UIControlStateNormal);
    }
    if (layout.second && pBtn_cancel_) {
        pBtn_cancel_->setFrame(Rect(20, layout.buttonsY, kButtonWidth, kButtonHeight));
        pBtn_cancel_->setTitleForState(button_no_title_, UIControlStateNormal);
    }
}

// Adds whichever buttons prepareUI made. Null means there is no content box, and both load methods
// then stop.
std::shared_ptr<UIView> V_loadCheck::contentWithButtons() {
    auto content = pV_content();
    if (!content) return nullptr;
    if (pBtn_ok_) content->addSubview(pBtn_ok_);
    if (pBtn_cancel_) content->addSubview(pBtn_cancel_);
    return content;
}

void V_loadCheck::loadTextMsg(const Rect& rect) {
    QUILL_MAIN_THREAD("V_loadCheck");
    auto content = contentWithButtons();
    if (!content) return;
    if (pVscroll_) pVscroll_->removeFromSuperview();
    pVscroll_ = std::make_shared<UIScrollView>(rect);
    content->addSubview(pVscroll_);
    const Font titleFont = Font::boldSystemFontOfSize(18);
    const Font contentFont = Font::boldSystemFontOfSize(15);
    // Runs down the scroll view as labels are stacked. A title 22 high and a text 36 high put the
    // text at 10 + 22 + 5 = 37 and the next title at 37 + 36 + 20 = 93.
    double y = 10;
    for (const auto& message : msg_) {
        const std::string title = message->msg_title.value_or("");
        auto titleLabel = std::make_shared<UILabel>();
        titleLabel->setFont(titleFont);
        // Zero means no limit on lines, so the label wraps over the whole measured height.
        titleLabel->setNumberOfLines(0);
        titleLabel->setText(title);
        const double titleHeight = labelHeight(title, titleFont);
        titleLabel->setFrame(Rect(15, y, kLabelWidth, titleHeight));
        pVscroll_->addSubview(titleLabel);
        y += titleHeight + 5;
        const std::string text = message->msg_content.value_or("");
        auto contentLabel = std::make_shared<UILabel>();
        contentLabel->setFont(contentFont);
        contentLabel->setNumberOfLines(0);
        contentLabel->setTextAlignment(NSTextAlignment::Left);
        contentLabel->setText(text);
        const double contentHeight = labelHeight(text, contentFont);
        contentLabel->setFrame(Rect(15, y, kLabelWidth, contentHeight));
        pVscroll_->addSubview(contentLabel);
        y += contentHeight + 20;
    }
    // The last y includes the gap after the final text. Content taller than the visible area
    // scrolls.
    pVscroll_->setContentSize(Size{kLabelWidth, y});
}

// The first message with a non-empty address decides, both for the web page and for the update
// button.
std::optional<std::string> V_loadCheck::firstMessageURL() const {
    for (const auto& message : msg_) {
        if (message->msg_url && !message->msg_url->empty()) return message->msg_url;
    }
    return std::nullopt;
}

void V_loadCheck::loadHtmlMsg(const Rect& rect) {
    QUILL_MAIN_THREAD("V_loadCheck");
    auto content = contentWithButtons();
    if (!content) return;
    if (pVweb_) pVweb_->removeFromSuperview();
    pVweb_ = std::make_shared<UIWebView>(rect);
    content->addSubview(pVweb_);
    const auto url = firstMessageURL();
    // The web view stays empty without an address, but the buttons are already in the content, so
    // the panel can still be closed.
    if (!url) return;
    // The reply chooses the page: a web address only, never a local file.
    const std::string scheme = HttpClient::schemeOf(*url);
    if (scheme != "https" && scheme != "http") {
        UILog::warn("the message page is not a web address; nothing is loaded");
        return;
    }
    URLRequest request;
    request.url = *url;
    pVweb_->loadRequest(request);
}

void V_loadCheck::pBtn_closeClick() { endLoad(); }

void V_loadCheck::pBtn_updateClick() {
    QUILL_MAIN_THREAD("V_loadCheck");
    // With no address, or one that cannot be opened, the tap just ends the check.
    if (auto url = firstMessageURL()) {
        auto& application = UIApplication::sharedApplication();
        if (application.canOpenURL(*url)) application.openURL(*url);
    }
    endLoad();
}

// Asks the application to end and does not go through endLoad, so the panel stays up and the
// delegate is not told from here.
void V_loadCheck::pBtn_exitClick() { UIApplication::sharedApplication().requestEnd(0); }
