/*
 * Turns the caller's keys into display text and assembles an alert from it: first the optional
 * field, then the optional Cancel, then OK. The alert is returned and not presented here.
 */
#include "shell/CTextDialog.h"

#include "platform/services/Bundle.h"
#include "platform/ui/UITextField.h"

using namespace platform;

namespace {
std::string dialogText(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }
}  // namespace

std::shared_ptr<UIAlertController> CTextDialog::make(const std::optional<std::string>& titleKey,
                                                     const std::string& messageKey,
                                                     const std::optional<std::string>& fieldText, bool withCancel,
                                                     std::function<void(const std::string&)> onOK) {
    auto alert = UIAlertController::alertControllerWithTitle(
        titleKey ? std::optional<std::string>(dialogText(*titleKey)) : std::nullopt, dialogText(messageKey),
        UIAlertControllerStyle::Alert);
    if (fieldText) {
        const std::string preset = *fieldText;
        alert->addTextFieldWithConfigurationHandler([preset](UITextField& field) { field.setText(preset); });
    }
    if (withCancel) {
        alert->addAction(UIAlertAction::actionWithTitle(dialogText("Alert_Button_Cancel_Key"), UIAlertActionStyle::Cancel));
    }
    // The OK handler is kept by the alert's own action, so a strong pointer in it would be a cycle
    // that keeps the alert alive.
    std::weak_ptr<UIAlertController> weakAlert = alert;
    alert->addAction(UIAlertAction::actionWithTitle(
        dialogText("Alert_Button_OK_Key"), UIAlertActionStyle::Default,
        [weakAlert, onOK = std::move(onOK)](UIAlertAction&) {
            if (!onOK) return;
            auto a = weakAlert.lock();
            // The text is read at the tap, so the user's edits count and not the preset; with no
            // field, onOK gets an empty string.
            onOK(a && !a->textFields().empty() ? a->textFields().front()->text() : std::string());
        }));
    return alert;
}
