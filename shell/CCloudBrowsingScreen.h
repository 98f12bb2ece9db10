#pragma once
#include <cstdint>

// A screen that browses one cloud service. The cloud browsers implement it so
// that the settings screen can tell, after a sign-out, whether the screen on
// top still shows the service that was signed out of.
class CCloudBrowsingScreen {
public:
    virtual ~CCloudBrowsingScreen() = default;
    // The remembered-browser type of the service (CMostRecentRecord::kType...).
    virtual uint64_t browsedCloudType() const = 0;
};
