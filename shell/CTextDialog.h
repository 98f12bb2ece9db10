#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIAlertController.h"

// The browsers' dialog: an optional title and a message (both keys of the
// "InfoPlist" table), an optional text field with a preset text, an optional
// Cancel, and OK, which hands the field's text (empty without a field) to
// onOK. Main thread.
class CTextDialog {
public:
    static std::shared_ptr<platform::UIAlertController> make(const std::optional<std::string>& titleKey,
                                                             const std::string& messageKey,
                                                             const std::optional<std::string>& fieldText,
                                                             bool withCancel,
                                                             std::function<void(const std::string&)> onOK);
};
