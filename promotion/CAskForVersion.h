#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/UIAlertView.h"
#include "shell/CVersionPrompt.h"

// Tells the user that a newer version exists ("QuillmereLastestVersionKey"),
// and forces the update when the running version is below the lowest one the
// maker's service still supports ("QuillmereMinimumVersionKey"). The alerts
// wait their turn in the alert register. Main thread.
class CAskForVersion : public CVersionPrompt,
                       public platform::UIAlertViewDelegate,
                       public std::enable_shared_from_this<CAskForVersion> {
public:
    static constexpr const char* kMinimumVersionKey = "QuillmereMinimumVersionKey";
    static constexpr const char* kLatestVersionKey = "QuillmereLastestVersionKey";
    static constexpr const char* kUserObject = "UpdateVersionAlert";
    static constexpr int64_t kRequiredTag = 2012122401;
    static constexpr int64_t kAvailableTag = 2012122402;

    // Registers the update-required or update-available alert when one is
    // due and neither it nor a review alert is registered already.
    void checkForVresion(const std::string& version) override;
    // True when both stored versions exist; then sets both flags.
    bool shouldUpdateToNewVersion(const std::string& version);
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;

    // Dot-separated versions compared component by component as integers
    // (each component's leading digits; a missing component counts 0), so
    // 1.10 is above 1.9 and 1.2 equals 1.2.0. Negative, 0 or positive.
    static int compareVersions(const std::string& a, const std::string& b);

    bool errorForVersion() const { return errorForVersion_; }
    void setErrorForVersion(bool value) { errorForVersion_ = value; }
    bool warningForVersion() const { return warningForVersion_; }
    void setWarningForVersion(bool value) { warningForVersion_ = value; }

private:
    void openStorePage();

    bool errorForVersion_ = false;
    bool warningForVersion_ = false;
};
