/*
 * Shows a server definition as a table form and turns the edits into a saved record. Text flows
 * from a field through textFieldDidEndEditing into draft_, while the type buttons, the log-in
 * segment and the key picker change draft_ directly and reload the table, which picks its rows
 * from draft_. Built cells stay in cellDict_ under a key, so typed text outlives a reload. Save
 * runs checkValue, then saveServerData, then pops the screen. Layout and keyboard code share
 * isKeyboardShown_: while it is set, adjustFrameForIAD leaves the shortened table alone, so code
 * that wants the full height back clears it first.
 */
#include "remote/CNewServerViewController.h"

#include <algorithm>
#include <tuple>

#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UISegmentedControl.h"
#include "remote/CNewServerCell.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CSFTPHost.h"

using namespace platform;

namespace {

const Color kFormColor = Color{8.0 / 255.0, 66.0 / 255.0, 100.0 / 255.0, 1.0};

bool newServerIsPhone() { return CAppDelegate::isRunningOnIPhoneDevice(); }

std::string newServerLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// The draft's value a text field of that tag edits.
std::optional<CServerDraft::Field> fieldOfTag(int64_t tag) {
    // kTagLoginChoice and kTagKeyFile belong to rows without a text field, so they fall to
    // nullopt, which textFieldDidEndEditing takes as nothing to store.
    switch (tag) {
        case CNewServerViewController::kTagName: return CServerDraft::Field::Name;
        case CNewServerViewController::kTagHost: return CServerDraft::Field::Host;
        case CNewServerViewController::kTagPath: return CServerDraft::Field::Path;
        case CNewServerViewController::kTagPort: return CServerDraft::Field::Port;
        case CNewServerViewController::kTagUserName: return CServerDraft::Field::UserName;
        case CNewServerViewController::kTagPassword: return CServerDraft::Field::Password;
        default: return std::nullopt;
    }
}

}  // namespace

CNewServerViewController::CNewServerViewController() = default;
// Removal by token alone also drops the background observer from viewDidLoad, which
// unregisterForKeyboardNotifications leaves in place. The token is a plain member, so this works
// here, where self() can no longer be called.
CNewServerViewController::~CNewServerViewController() {
    NotificationCenter::defaultCenter().removeObserver(keyboardObserver_.get());
}

// Needs a living shared_ptr owner: shared_from_this throws in a constructor or destructor. The
// static cast holds because the object is of this class.
std::shared_ptr<CNewServerViewController> CNewServerViewController::self() {
    return std::static_pointer_cast<CNewServerViewController>(shared_from_this());
}

// Hands back an editor whose view is not built yet, so the caller can still set the host item and
// the mode before the form reads them.
std::shared_ptr<CNewServerViewController> CNewServerViewController::initViewController() {
    registerInterfaceFiles();
    auto editor = std::make_shared<CNewServerViewController>();
    editor->setNibName(InterfaceFile::nameForDevice(kInterfaceFile));
    return editor;
}

// May be called repeatedly: names already registered are skipped below. Both initViewController
// and loadView call it, so an editor made directly with make_shared finds its interface as well.
void CNewServerViewController::registerInterfaceFiles() {
    CNewServerCell::registerInterfaceFile();
    auto builder = [](InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        auto& device = Device::currentDevice();
        auto root = std::make_shared<UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto table = std::make_shared<UITableView>(root->bounds(), UITableViewStyle::Plain);
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->addSubview(table);
        contents.addObject(root);
        // The root view goes into the contents for whatever owner asks; the wiring below needs
        // this class, because the table's data source and delegate are the editor itself.
        auto* editor = owner.as<CNewServerViewController>();
        if (!editor) return;
        editor->setView(root);
        // The editor keeps just a weak reference to the table. The root view holds it as a
        // subview, so the table lives as long as that view does.
        editor->setContentTableView(table);
        auto shared = editor->self();
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(shared));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(shared));
    };
    for (const char* name : {kInterfaceFile, kInterfaceFilePad}) {
        if (!InterfaceFile::isRegistered(name)) InterfaceFile::registerBuilder(name, builder);
    }
}

// Registration comes first because the base class loads the view from the interface name set in
// initViewController.
void CNewServerViewController::loadView() {
    registerInterfaceFiles();
    UIViewController::loadView();
}

// Null both for a tag whose row has not been built yet and for a field that is gone. Callers test
// for it, since rows are built on the table's demand.
std::shared_ptr<UITextField> CNewServerViewController::fieldWithTag(int64_t tag) const {
    auto it = fields_.find(tag);
    return it == fields_.end() ? nullptr : it->second.lock();
}

// Rows use this to learn whether a cell is new; they have to ask before cellFromFile, which fills
// the same cache.
std::shared_ptr<UITableViewCell> CNewServerViewController::cachedCell(const std::string& key) const {
    auto it = cellDict_.find(key);
    return it == cellDict_.end() ? nullptr : it->second;
}

// ---- loading and appearing ----

void CNewServerViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto nav = navigationController()) {
        nav->navigationBar()->setTranslucent(true);
        nav->navigationBar()->setTintColor(Color::whiteColor());
    }
    CCustomButtons::setBackButtonOnCurrentViewController(self());
    // The weak capture keeps the notification centre from holding the editor alive; a notification
    // that comes after its end does nothing.
    std::weak_ptr<CNewServerViewController> weak = self();
    NotificationCenter::defaultCenter().addObserver(keyboardObserver_, UIApplication::kDidEnterBackgroundNotification,
                                                    [weak](const Notification& n) {
                                                        if (auto s = weak.lock()) s->appDidEnterBackground(n);
                                                    });
    setTitle(newServerLocalized("NewServer_Title_Key"));
    // Fills the draft before the table is reloaded below, so that new rows take their first text
    // from the stored values. Without a host item the draft keeps its own defaults.
    if (hostItem_) readHostItem();
    view()->setBackgroundColor(kFormColor);
    if (auto table = contentTableView()) {
        table->setBackgroundColor(kFormColor);
        // Leaves 200 points of extra scrolling under the last row, so that lower rows can be
        // brought up above the keyboard.
        table->setContentInset(EdgeInsets{0, 0, 200, 0});
        table->reloadData();
    }
}

// Both callers in the controller test hostItem_ before they come here.
void CNewServerViewController::readHostItem() { draft_.readRecord(hostItem_); }

void CNewServerViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    registerForKeyboardNotifications();
    // Coming back from the key picker must not reread the file: that would replace the unsaved
    // edits and the key just chosen. The flag covers one appearance and is cleared here.
    if (isViewAppearFromKeySelect_) {
        isViewAppearFromKeySelect_ = false;
    } else if (hostItem_ && FileManager::isDirectory(CHostObject::hostConfPath())) {
        // A saved definition always opens in its stored state.
        hostItem_ = CHostObject::hostObjectWithSavedFile(
            hostItem_->hostGUUID().value_or(""),
            {CFTPHost::kArchiveClassName, CFTPSHost::kArchiveClassName, CSFTPHost::kArchiveClassName});
        // When no record could be loaded the draft stays as it was.
        if (hostItem_) readHostItem();
    }
    // The banner and progress calls exist on CNavigationController alone, so under a plain
    // navigation controller this step is skipped.
    if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        nav->unUseToolbarBanner();
        if (newServerIsPhone()) nav->showProgressView();
    }
}

// viewWillAppear may have brought up the progress view on a phone, so the table height is worked
// out again here.
void CNewServerViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    adjustFrameForIAD();
}

void CNewServerViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    unregisterForKeyboardNotifications();
}

void CNewServerViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    adjustFrameForIAD();
}

void CNewServerViewController::updateFrame() { adjustFrameForIAD(); }

// Gives the table the whole view, less a strip for the progress view on a phone. It starts from
// the view's bounds and not from the table's present frame, so repeated calls do not add up.
void CNewServerViewController::adjustFrameForIAD() {
    // While the keyboard is up the table has the shorter height set by keyboardWasShown, and a
    // layout pass must not undo that. Callers that end the keyboard state clear the flag before
    // they call.
    if (isKeyboardShown_ || !isViewLoaded()) return;
    auto table = contentTableView();
    if (!table) return;
    double strip = 0.0;
    if (newServerIsPhone()) {
        if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
            // The strip is taken off when the progress view shows without its text view. A view
            // 480 points high then gives a table of 477.5; otherwise the table gets the full 480.
            if (nav->isShowingProgressView() && !nav->isShowingProgressTextView()) strip = 2.5;
            nav->showProgressViewAtBottomMargin(0.0);
        }
    }
    Rect frame = view()->bounds();
    frame.size.height -= strip;
    table->setFrame(frame);
}

// ---- keyboard and focus ----

void CNewServerViewController::registerForKeyboardNotifications() {
    auto& center = NotificationCenter::defaultCenter();
    // Old registrations go first, so a second appearance without a disappearance between does not
    // make the handlers run twice. Naming the two notifications spares the background observer,
    // which uses the same token.
    center.removeObserver(keyboardObserver_.get(), UITextField::kUIKeyboardDidShowNotification);
    center.removeObserver(keyboardObserver_.get(), UITextField::kUIKeyboardDidHideNotification);
    std::weak_ptr<CNewServerViewController> weak = self();
    center.addObserver(keyboardObserver_, UITextField::kUIKeyboardDidShowNotification, [weak](const Notification& n) {
        if (auto s = weak.lock()) s->keyboardWasShown(n);
    });
    center.addObserver(keyboardObserver_, UITextField::kUIKeyboardDidHideNotification, [weak](const Notification& n) {
        if (auto s = weak.lock()) s->keyboardWasHidden(n);
    });
}

void CNewServerViewController::unregisterForKeyboardNotifications() {
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(keyboardObserver_.get(), UITextField::kUIKeyboardDidShowNotification);
    center.removeObserver(keyboardObserver_.get(), UITextField::kUIKeyboardDidHideNotification);
}

// Shortens the table by the keyboard's height and scrolls the row being edited into view.
// Scrolling is switched on even when the rest is skipped.
void CNewServerViewController::keyboardWasShown(const Notification& notification) {
    auto table = contentTableView();
    if (!table) return;
    table->setScrollEnabled(true);
    // The notification can come again while the keyboard is up. Without this return the height
    // would be taken off a second time.
    if (isKeyboardShown_) return;
    double keyboard = 0.0;
    auto it = notification.userInfo.find(UITextField::kUIKeyboardFrameBeginUserInfoKey);
    if (it != notification.userInfo.end()) {
        // A missing entry, or one of another type, leaves the height at 0: the table keeps its
        // size but the keyboard still counts as shown.
        if (const auto* rect = std::any_cast<Rect>(&it->second)) keyboard = rect->height();
    }
    Rect frame = table->frame();
    // A table of 460 points and a keyboard of 216 leave 244. The lower bound of 0 keeps a keyboard
    // taller than the table from giving a negative height.
    frame.size.height = std::max(0.0, frame.size.height - keyboard);
    table->setFrame(frame);
    if (auto field = activeField_.lock()) {
        // A field sits in the cell's content view, so its cell is two levels up. The same climb is
        // used wherever a control has to find its row.
        if (auto cell = field->superview() ? field->superview()->superview() : nullptr) {
            table->scrollRectToVisible(cell->frame(), true);
        }
    }
    // Set last, after the frame is changed; from here on adjustFrameForIAD does nothing until the
    // flag is cleared.
    isKeyboardShown_ = true;
}

void CNewServerViewController::keyboardWasHidden(const Notification&) {
    resignAllFields();
    if (auto table = contentTableView()) table->setScrollEnabled(true);
    if (isKeyboardShown_) {
        // Cleared before the call, because adjustFrameForIAD returns at once while the flag is set
        // and the table would stay short.
        isKeyboardShown_ = false;
        adjustFrameForIAD();
    }
}

void CNewServerViewController::appDidEnterBackground(const Notification&) { resignAllFields(); }

// Goes through the six text tags without asking which one has the focus; rows that are not built
// yet are passed over.
void CNewServerViewController::resignAllFields() {
    for (int64_t tag : {kTagName, kTagHost, kTagPath, kTagPort, kTagUserName, kTagPassword}) {
        if (auto field = fieldWithTag(tag)) field->resignFirstResponder();
    }
}

void CNewServerViewController::textFieldDidBeginEditing(UITextField& field) {
    // Kept so that keyboardWasShown, which arrives later and carries no field, knows which row to
    // show.
    activeField_ = std::static_pointer_cast<UITextField>(field.shared_from_this());
    auto table = contentTableView();
    auto cell = field.superview() ? field.superview()->superview() : nullptr;
    if (table && cell) {
        // Scrolls until the field's row is at the top of the table, where the keyboard covers it
        // least.
        table->setContentOffsetAnimated(Point{0, cell->frame().y()}, true);
    }
}

// Moves the focus down the form when Return is pressed: name, host, path, port, user name,
// password. The result is false on each path, as the move is made here and the field needs no
// default handling.
bool CNewServerViewController::textFieldShouldReturn(UITextField& field) {
    auto table = contentTableView();
    const double h = 44.0;
    // y is where the table scrolls to, next is the tag that gets the focus (0 for none), and delay
    // is the wait in seconds before it does.
    struct Step {
        std::optional<double> y;
        int64_t next;
        double delay;
    };
    Step step{std::nullopt, 0, 0.0};
    switch (field.tag()) {
        case kTagName: step = {h, kTagHost, 0.0}; break;
        // Traced for the host field: y is 2 * 44 = 88, so with the keyboard up the table scrolls
        // to 88, and 0.2 seconds later the path field takes the focus.
        case kTagHost: step = {2 * h, kTagPath, 0.2}; break;
        case kTagPath: step = {3 * h, kTagPort, 0.1}; break;
        case kTagPort: step = {3 * h + 20, kTagUserName, 0.1}; break;
        case kTagUserName:
            // With a key file the row below the user name holds no password field, so next is 0
            // and the focus stays where it is.
            step = {3 * h + 20, draft_.usesKeyFile() ? 0 : kTagPassword, 0.3};
            break;
        // The last field ends the chain: giving up the focus closes the keyboard.
        case kTagPassword: field.resignFirstResponder(); return false;
        default: return false;
    }
    if (isKeyboardShown_ && table && step.y) {
        // The target has the table's own size, moved to y, so the scroll brings a whole page
        // starting there into view and not just a single line.
        Rect frame = table->frame();
        table->scrollRectToVisible(Rect(frame.x(), *step.y, frame.width(), frame.height()), true);
    }
    if (step.next == 0) return false;
    std::weak_ptr<CNewServerViewController> weak = self();
    // The target is looked up by tag when the step runs, not now: after a delay the editor may be
    // gone, and the scroll may have led the table to build the row in the meantime.
    auto focus = [weak, next = step.next] {
        auto s = weak.lock();
        if (!s) return;
        if (auto f = s->fieldWithTag(next)) f->becomeFirstResponder();
    };
    // A step without delay moves the focus at once; the others wait, which gives the animated
    // scroll time to bring the next row up.
    if (step.delay <= 0.0) focus();
    else RunLoop::main().performAfterDelay(shared_from_this(), step.delay, focus);
    return false;
}

// Stores the field's text in the draft and shows the verdict as the row's icon. It is also called
// directly, by switchServerType and checkValue, so it must work for a field that did not have the
// focus.
void CNewServerViewController::textFieldDidEndEditing(UITextField& field) {
    activeField_.reset();
    auto cell = std::dynamic_pointer_cast<CNewServerFieldCell>(field.superview() ? field.superview()->superview()
                                                                                 : nullptr);
    const auto value = fieldOfTag(field.tag());
    // Without its cell or a known tag there is neither an icon to set nor a draft value to fill.
    if (!cell || !value) return;
    const CServerDraft::Mark mark = draft_.takeText(*value, cell->fieldTextField->text());
    // KeepShown on a row that has no icon yet leaves it without one, so an untouched row is not
    // marked.
    if (mark == CServerDraft::Mark::KeepShown && !cell->infoImageView->image()) return;
    const bool valid = mark != CServerDraft::Mark::Invalid;
    cell->infoImageView->setImage(UIImage::imageNamed(valid ? kImageValid : kImageInvalid));
}

// ---- type switch and key choice ----

void CNewServerViewController::switchServerType(int64_t type, const std::string& port, UIControl& sender) {
    // Found through the button that was tapped. If the row cannot be reached, the pictures stay as
    // they are but the type is still changed below.
    if (auto cell = std::dynamic_pointer_cast<CNewServerSwitchCell>(sender.superview() ? sender.superview()->superview()
                                                                                        : nullptr)) {
        // Pairs each type with its picture and button, so that one pass marks the chosen slot and
        // clears the other two.
        const std::tuple<int64_t, std::shared_ptr<UIImageView>, std::shared_ptr<UIButton>> slots[] = {
            {CHostObject::kHostTypeFTP, cell->ftpImageView, cell->ftpButton},
            {CHostObject::kHostTypeFTPS, cell->ftpsImageView, cell->ftpsButton},
            {CHostObject::kHostTypeSFTP, cell->sftpImageView, cell->sftpButton}};
        for (const auto& [t, view, button] : slots) {
            view->setImage(UIImage::imageNamed(t == type ? kImageTypeChosen : kImageTypeNotChosen));
            // The chosen type's button reads as selected, not only its picture.
            button->setSelected(t == type);
        }
    }
    // Set before the reload at the end, because the number of rows and the content of rows 6 to 8
    // depend on the type.
    draft_.setPServerType(type);
    if (auto field = fieldWithTag(kTagPort)) {
        field->setText(port);
        // Changing a field's text in code does not end an edit, so the draft is told here. The
        // call after it brings the row's icon up to date.
        draft_.takeText(CServerDraft::Field::Port, port);
        textFieldDidEndEditing(*field);
    }
    if (auto field = fieldWithTag(kTagPath)) {
        // Switching the type puts the path back to the root, whatever was typed before, just as
        // the port goes back to the new type's default.
        field->setText("/");
        draft_.takeText(CServerDraft::Field::Path, "/");
        textFieldDidEndEditing(*field);
    }
    reloadForm();
}

void CNewServerViewController::ftpButtonClicked(UIControl& sender) {
    // FTP and FTPS both start from port 21, SFTP from 22. A port typed earlier is overwritten if
    // its row has been built.
    switchServerType(CHostObject::kHostTypeFTP, "21", sender);
}
void CNewServerViewController::ftpsButtonClicked(UIControl& sender) {
    switchServerType(CHostObject::kHostTypeFTPS, "21", sender);
}
void CNewServerViewController::sftpButtonClicked(UIControl& sender) {
    switchServerType(CHostObject::kHostTypeSFTP, "22", sender);
}

void CNewServerViewController::reloadForm() {
    if (auto table = contentTableView()) table->reloadData();
}

void CNewServerViewController::selectKeyBtnClicked(UIControl&) {
    // Ends the edit before the picker covers the form. The flag is then cleared by hand, so that
    // the full table height returns without waiting for the keyboard's hide notification.
    resignAllFields();
    isKeyboardShown_ = false;
    adjustFrameForIAD();
    presentKeyPicker();
}

// Opens the file assistant in its key choosing mode, with this editor as the delegate that gets
// the answer in SelectLocalKeyDidSelectedPath.
void CNewServerViewController::presentKeyPicker() {
    auto picker = CLocalFileAssistantViewController::initViewController();
    picker->setAssistantType(CLocalFileAssistantViewController::kAssistantTypeSelectKey);
    picker->setSelectKeyDelegate(std::static_pointer_cast<SelectLocalKeyDelegate>(self()));
    assistantNav_ = CNavigationController::initWithRootViewControllerNavigationStyle(picker, 0);
    if (!newServerIsPhone()) assistantNav_->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    std::shared_ptr<UIViewController> presenter;
    if (auto app = CAppDelegate::sharedAppDelegate()) presenter = app->cframework();
    // The framework controller can present only while its view is in a window. Otherwise the
    // navigation controller does it, and failing that the editor itself.
    if (!presenter || !presenter->isViewLoaded() || !presenter->view()->windowPointer()) {
        // Without the framework controller on screen the editor's own stack presents.
        presenter = navigationController();
        if (!presenter) presenter = shared_from_this();
    }
    if (!presenter->presentViewController(assistantNav_, true)) UILog::warn("the key picker could not be shown");
}

void CNewServerViewController::SelectLocalKeyDidSelectedPath(const std::optional<std::string>& path) {
    // Set even when no path came back: the screen appears again either way, and viewWillAppear
    // must then keep the unsaved draft.
    isViewAppearFromKeySelect_ = true;
    if (path) {
        // Choosing a key also switches the log-in to the private key, so the reload shows the
        // key-file row in row 7. Without a path both values stay as they were.
        draft_.setSftpLoginType(SFTPLoginChoice::PrivateKey);
        draft_.setPServerUserKeyFile(path);
    }
    reloadForm();
}

// ---- checks and saving ----

void CNewServerViewController::alertError(const std::string& messageKey) {
    // Takes a localization key, not finished text. The alert has a single OK button and no
    // delegate, since nothing follows from closing it.
    auto alert = std::make_shared<UIAlertView>(newServerLocalized("Alert_Title_Error_Key"), newServerLocalized(messageKey),
                                               std::weak_ptr<UIAlertViewDelegate>(),
                                               newServerLocalized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

// Brings the draft up to date with the fields, then tests it. The first problem found is shown as
// an alert and the result is false; true means the draft may be saved.
bool CNewServerViewController::checkValue() {
    resignAllFields();
    for (int64_t tag : {kTagName, kTagHost, kTagPath, kTagPort, kTagUserName, kTagPassword}) {
        // Stores each built field once more, so the checks see what is on screen even if giving up
        // the focus reported nothing. Values of rows not built yet are already in the draft.
        if (auto field = fieldWithTag(tag)) textFieldDidEndEditing(*field);
    }
    // Type 0 counts as no choice made, and it is tested before the draft's own checks.
    if (draft_.pServerType() == 0) {
        alertError("Alert_Message_ServerTypeInvalid_Key");
        return false;
    }
    isKeyboardShown_ = false;
    adjustFrameForIAD();
    // failedCheck returns the message key of a failed check, or nothing when the draft passes.
    if (auto failed = draft_.failedCheck()) {
        alertError(*failed);
        return false;
    }
    return true;
}

void CNewServerViewController::saveHostItem() {
    // The current record is passed in, null for a new server. If no new record comes back,
    // hostItem_ is left as it was.
    if (auto record = draft_.makeRecord(hostItem_)) hostItem_ = record;
}

// Expects a draft that checkValue has passed. True means the record was written;
// connectButtonClicked leaves the screen on true alone.
bool CNewServerViewController::saveServerData() {
    // Comes before the record is made, so that a key file that cannot be brought over stops the
    // save with nothing written.
    if (!draft_.bringKeyFileToKeyFolder()) return false;
    saveHostItem();
    if (!hostItem_) return false;
    const bool saved = hostItem_->coverSaveToFile();
    // Gives the record's identifier back to the draft, so the draft and hostItem_ go on naming the
    // same server.
    draft_.setPServerGUUID(hostItem_->hostGUUID());
    return saved;
}

void CNewServerViewController::connectButtonClicked(UIControl&) {
    // The order matters: a failed check stops before anything is written, and a failed write stops
    // before the pop, so the user's input stays on screen.
    if (!checkValue()) return;
    if (!saveServerData()) return;
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- the form ----

int64_t CNewServerViewController::numberOfSectionsInTableView(UITableView&) {
    // controllerMode_ starts at 0, so the form stays empty until the owner sets kFormMode.
    return controllerMode_ == kFormMode ? 1 : 0;
}

int64_t CNewServerViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    // SFTP has one row more, the log-in choice. The count must agree with the switch in
    // tableViewCellForRowAtIndexPath.
    return draft_.pServerType() == CHostObject::kHostTypeSFTP ? 9 : 8;
}

std::optional<double> CNewServerViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                                 const NSIndexPath& indexPath) {
    // The type row is 44 points high and the others 78: 44 + 7 * 78 = 590 for FTP and FTPS, 44 + 8
    // * 78 = 668 for SFTP.
    return indexPath.row() == 0 ? 44.0 : 78.0;
}

std::shared_ptr<UIView> CNewServerViewController::tableViewViewForFooterInSection(UITableView&, int64_t section) {
    return section == 0 ? std::make_shared<UIView>(Rect(0, 0, 1, 1)) : nullptr;
}

// Gives back the cell kept under the key, or builds one from the interface file and keeps it.
// Cells are not recycled between rows, so a row holds on to its text, its icon and its button
// targets.
template <class T>
std::shared_ptr<T> CNewServerViewController::cellFromFile(const std::string& key) {
    // A cached cell of another class does not match the cast; a new one is then built and takes
    // its place.
    if (auto cached = std::dynamic_pointer_cast<T>(cachedCell(key))) return cached;
    auto cell = InterfaceFile::firstObjectOfClass<T>(CNewServerCell::kInterfaceFile, InterfaceFileOwner(this));
    // A failed build is not stored, so the next request for the row tries again.
    if (cell) cellDict_[key] = cell;
    return cell;
}

std::shared_ptr<UITableViewCell> CNewServerViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                        const NSIndexPath& indexPath) {
    const bool sftp = draft_.pServerType() == CHostObject::kHostTypeSFTP;
    std::shared_ptr<UITableViewCell> cell;
    switch (indexPath.row()) {
        case 0: cell = typeRow(table); break;
        case 1: cell = textRow(table, kTagName); break;
        case 2: cell = textRow(table, kTagHost); break;
        case 3: cell = textRow(table, kTagPath); break;
        case 4: cell = textRow(table, kTagPort); break;
        case 5: cell = textRow(table, kTagUserName); break;
        case 6: cell = sftp ? loginRow() : textRow(table, kTagPassword); break;
        // Row 7 depends on the type and the log-in: Save for FTP and FTPS, the key file for SFTP
        // with a key, the password for SFTP without. Whatever changes either value has to reload
        // the table.
        case 7:
            if (!sftp) cell = saveRow();
            else if (draft_.usesKeyFile()) cell = keyFileRow();
            else cell = textRow(table, kTagPassword);
            break;
        case 8: cell = sftp ? saveRow() : nullptr; break;
        default: break;
    }
    // The table needs a cell for each row it asks about, so a row that could not be built becomes
    // an empty one.
    if (!cell) return std::make_shared<UITableViewCell>();
    cell->contentView()->setBackgroundColor(kFormColor);
    if (indexPath.row() > 1) cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    return cell;
}

std::shared_ptr<UITableViewCell> CNewServerViewController::typeRow(UITableView&) {
    // Read before cellFromFile, which stores the cell and would make it look old. The targets
    // below must be added just once, or a tap would run its handler again for each reload.
    const bool fresh = !cachedCell("typeCell");
    auto cell = cellFromFile<CNewServerSwitchCell>("typeCell");
    if (!cell) return nullptr;
    serverTypeCell_ = cell;
    if (fresh) {
        auto shared = self();
        cell->ftpButton->addTarget(shared, &CNewServerViewController::ftpButtonClicked, UIControlEventTouchUpInside);
        cell->ftpsButton->addTarget(shared, &CNewServerViewController::ftpsButtonClicked, UIControlEventTouchUpInside);
        cell->sftpButton->addTarget(shared, &CNewServerViewController::sftpButtonClicked, UIControlEventTouchUpInside);
        struct Slot {
            int64_t type;
            std::shared_ptr<UIButton> button;
            std::shared_ptr<UIImageView> image;
            std::shared_ptr<UILabel> label;
        };
        const Slot slots[] = {{CHostObject::kHostTypeFTP, cell->ftpButton, cell->ftpImageView, cell->ftpLabel},
                              {CHostObject::kHostTypeFTPS, cell->ftpsButton, cell->ftpsImageView, cell->ftpsLabel},
                              {CHostObject::kHostTypeSFTP, cell->sftpButton, cell->sftpImageView, cell->sftpLabel}};
        // A new server offers the three types, with the draft's own marked. Later changes of the
        // marks are made by switchServerType, since this part runs for a new cell only.
        if (!hostItem_) {
            for (const auto& slot : slots) {
                slot.image->setImage(UIImage::imageNamed(slot.type == draft_.pServerType() ? kImageTypeChosen
                                                                                   : kImageTypeNotChosen));
                slot.button->setSelected(slot.type == draft_.pServerType());
            }
        } else {
            // A saved definition shows only its own type, in the first slot.
            const Rect buttonFrame = cell->ftpButton->frame(), imageFrame = cell->ftpImageView->frame(),
                       labelFrame = cell->ftpLabel->frame();
            for (const auto& slot : slots) {
                // For an SFTP definition the FTP and FTPS slots are hidden and the SFTP parts move
                // to the frames of the FTP slot, so the row begins without a gap.
                const bool own = slot.type == hostItem_->hostType();
                slot.button->setHidden(!own);
                slot.image->setHidden(!own);
                slot.label->setHidden(!own);
                if (!own) continue;
                slot.button->setFrame(buttonFrame);
                slot.image->setFrame(imageFrame);
                slot.label->setFrame(labelFrame);
                slot.image->setImage(UIImage::imageNamed(kImageTypeChosen));
                slot.button->setSelected(true);
            }
        }
    }
    cell->setEditEnable(true);
    return cell;
}

// Builds or refreshes the row of a text tag. The password row has one cell for two places: row 6
// for FTP and FTPS, row 7 for SFTP.
std::shared_ptr<UITableViewCell> CNewServerViewController::textRow(UITableView&, int64_t tag) {
    struct Row {
        const char* icon;
        const char* placeholder;
        UIKeyboardType keyboard;
        UIReturnKeyType returnKey;
        bool secure;
    };
    Row row{};
    switch (tag) {
        case kTagName: row = {"server_name", "NewServer_Lable_Name_Key", UIKeyboardType::Default, UIReturnKeyType::Next, false}; break;
        case kTagHost: row = {"server_host_name", "NewServer_Lable_Host_Key", UIKeyboardType::URL, UIReturnKeyType::Next, false}; break;
        case kTagPath: row = {"server_path", "NewServer_Lable_Path_Key", UIKeyboardType::Default, UIReturnKeyType::Next, false}; break;
        case kTagPort: row = {"server_port", "NewServer_Lable_Prot_Key", UIKeyboardType::NumberPad, UIReturnKeyType::Next, false}; break;
        case kTagUserName: row = {"server_user_name", "NewServer_Lable_UserName_Key", UIKeyboardType::EmailAddress, UIReturnKeyType::Next, false}; break;
        case kTagPassword: row = {"server_password", "NewServer_Lable_Password_Key", UIKeyboardType::Default, UIReturnKeyType::Done, true}; break;
        default: return nullptr;
    }
    const std::string key = std::to_string(tag);
    const bool fresh = !cachedCell(key);
    std::shared_ptr<CNewServerFieldCell> cell;
    if (tag == kTagPort) cell = cellFromFile<CNewServerShortCell>(key);
    else cell = cellFromFile<CNewServerLongCell>(key);
    if (!cell) return nullptr;
    auto field = cell->fieldTextField;
    // Recorded on each pass, so fieldWithTag follows the cell if the cache ever gets a new one.
    fields_[tag] = field;
    if (fresh) {
        field->setClearButtonMode(UITextFieldViewMode::WhileEditing);
        field->setAutocapitalizationType(UITextAutocapitalizationType::None);
        field->setAutocorrectionType(UITextAutocorrectionType::No);
        field->setEnablesReturnKeyAutomatically(true);
        field->setPlaceholder(newServerLocalized(row.placeholder));
        field->setPlaceholderColor(Color::white(2.0 / 3.0));
        // The delegate and the tag belong together: the callbacks tell the fields apart by tag
        // alone.
        field->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(self()));
        field->setTag(tag);
        field->setKeyboardType(row.keyboard);
        field->setReturnKeyType(row.returnKey);
        field->setSecureTextEntry(row.secure);
        field->setEnabled(true);
        cell->iconImageView->setImage(UIImage::imageNamed(row.icon));
        // The draft's text is put in once, for a new cell; later reloads leave what the user
        // typed. The optional is certain to hold a value, because the switch above has turned away
        // tags outside the six.
        field->setText(draft_.shownText(*fieldOfTag(tag)));
    } else if (tag == kTagPassword && draft_.pServerType() == CHostObject::kHostTypeSFTP) {
        // The password is the exception: for SFTP it is taken from the draft again on each pass,
        // so the field agrees with the draft after the log-in choice or the key has changed.
        field->setText(draft_.shownText(CServerDraft::Field::Password));
    }
    return cell;
}

std::shared_ptr<UITableViewCell> CNewServerViewController::loginRow() {
    const std::string key = std::to_string(kTagLoginChoice);
    const bool fresh = !cachedCell(key);
    auto cell = cellFromFile<CNewServerLoginSelectCell>(key);
    if (!cell) return nullptr;
    if (fresh) {
        // The order of the titles is part of the logic: the index is cast to SFTPLoginChoice and
        // back, so Password has to be 0 and PrivateKey 1.
        auto segment = std::make_shared<UISegmentedControl>(
            std::vector<std::string>{newServerLocalized("NewServer_KeyFile_Select_Type_Password_Key"),
                                     newServerLocalized("NewServer_KeyFile_Select_Type_PriKey_Key")});
        const Rect title = cell->loginTitleLabel->frame();
        // Centres the control in the title's frame at about half its width. A title at (10, 20) of
        // 300 by 40 gives 146 by 36 at (87, 22).
        const double width = title.width() / 2 - 4, height = title.height() - 4;
        segment->setFrame(Rect(title.x() + title.width() / 2 - width / 2, title.y() + title.height() / 2 - height / 2,
                               width, height));
        segment->setBackgroundImage(UIImage::imageNamed("server_cell_input_field_bg"));
        segment->setThumbBackgroundImageForState(UIImage::imageNamed("sftp_login_way"), UIControlStateNormal);
        segment->setThumbBackgroundImageForState(UIImage::imageNamed("sftp_login_way"), UIControlStateHighlighted);
        std::weak_ptr<CNewServerViewController> weak = self();
        segment->addAction([weak](UIControl& control) {
            auto s = weak.lock();
            auto* seg = dynamic_cast<UISegmentedControl*>(&control);
            if (!s || !seg) return;
            // A segmented control can report -1 for no selection, so the index is checked before
            // the cast.
            if (seg->selectedSegmentIndex() >= 0 && seg->selectedSegmentIndex() < 2) {
                s->draft_.setSftpLoginType(static_cast<SFTPLoginChoice>(seg->selectedSegmentIndex()));
            }
            // Row 7 switches between the password and the key file, so the table must be built
            // again after the choice is stored.
            s->reloadForm();
        }, UIControlEventValueChanged, this);
        cell->contentView()->addSubview(segment);
        cell->loginSegment = segment;
    }
    auto segment = cell->loginSegment;
    loginSegment_ = segment;
    segment->setEnabled(true);
    // A log-in type other than PrivateKey shows as Password, so the control has a valid index even
    // before a choice was made.
    const auto wanted = static_cast<int64_t>(
        draft_.sftpLoginType() == SFTPLoginChoice::PrivateKey ? SFTPLoginChoice::PrivateKey : SFTPLoginChoice::Password);
    // Left alone when it already agrees, so a reload does not disturb the control whose own action
    // started it.
    if (segment->selectedSegmentIndex() != wanted) segment->setSelectedSegmentIndex(wanted);
    return cell;
}

// Shows the chosen key file, or a prompt to choose one. Label and button get the same text, and it
// is set on each pass because the choice can change between reloads.
std::shared_ptr<UITableViewCell> CNewServerViewController::keyFileRow() {
    const std::string key = std::to_string(kTagKeyFile);
    const bool fresh = !cachedCell(key);
    auto cell = cellFromFile<CNewServerKeyFileCell>(key);
    if (!cell) return nullptr;
    if (fresh) {
        cell->checkButton->addTarget(self(), &CNewServerViewController::selectKeyBtnClicked,
                                     UIControlEventTouchUpInside);
    }
    const auto& keyFile = draft_.pServerUserKeyFile();
    if (!keyFile) {
        cell->keyLabel->setText(newServerLocalized("NewServer_Select_Key_Title_Key"));
        cell->checkButton->setTitleForState(newServerLocalized("NewServer_Select_Key_Title_Key"), UIControlStateNormal);
        cell->keyLabel->setTextColor(Color::white(0.7));
        // Building the row also changes the draft: without a key file there is nothing a
        // passphrase could belong to.
        draft_.forgetKeyPassphrase();
    } else {
        // Shows the name without its folders, so "/keys/id_rsa" reads "id_rsa". Red tells the user
        // that no file is at that path now.
        cell->keyLabel->setText(TextUtils::lastPathComponent(*keyFile));
        cell->checkButton->setTitleForState(TextUtils::lastPathComponent(*keyFile), UIControlStateNormal);
        cell->keyLabel->setTextColor(FileManager::fileExistsAtPath(*keyFile) ? Color::whiteColor()
                                                                                          : Color::redColor());
    }
    return cell;
}

// The Save button keeps no state of its own; its texts and target are set once, and the cell then
// moves between row 7 and row 8 with the type.
std::shared_ptr<UITableViewCell> CNewServerViewController::saveRow() {
    const bool fresh = !cachedCell("ConnetBtnKey");
    auto cell = cellFromFile<CNewServerButtonCell>("ConnetBtnKey");
    if (!cell) return nullptr;
    if (fresh) {
        cell->connectLabel->setText(newServerLocalized("NavBar_Button_Save_Key"));
        cell->connectButton->setTitleForState(newServerLocalized("NavBar_Button_Save_Key"), UIControlStateNormal);
        cell->connectButton->addTarget(self(), &CNewServerViewController::connectButtonClicked,
                                       UIControlEventTouchUpInside);
    }
    return cell;
}
