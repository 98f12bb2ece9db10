#pragma once
#include "platform/imaging/Geometry.h"
#include "platform/services/PlistValue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFileObject;

// Shared helpers: the order of file lists, the photo export size, and
// reading and writing user-defaults values.
class Utils {
public:
    // Settings keys.
    static constexpr const char* kSortMethodKey = "sortMethod";
    static constexpr const char* kPhotoSizeKey = "PhotoSize";
    static constexpr const char* kShowHiddenFileKey = "isShowHiddenFile";
    static constexpr const char* kImplicitConnKey = "isImplicitConn";
    static constexpr const char* kSingleTransferKey = "isSingleTransfer";

    // Sort methods: by date (newest first), by size (largest first); any
    // other value sorts by name (A to Z, the user's locale, case-insensitive).
    static constexpr int64_t kSortByDate = 0;
    static constexpr int64_t kSortBySize = 1;
    static constexpr int64_t kSortByName = 2;

    // The photo export size that stands for the photo's own full size.
    static constexpr platform::Size kFullPhotoSize = {-1.0, -1.0};

    // A new array in the order of the sort setting; the given one is left as
    // it is. Entries with equal keys keep their order; records without a date
    // or size count as the oldest or smallest. Run on a worker that is
    // cancelled, the sort ends the worker part way (WorkerThread::exitCurrent).
    static std::vector<std::shared_ptr<CFileObject>> sortFileArray(const std::vector<std::shared_ptr<CFileObject>>& files);
    static std::vector<std::shared_ptr<CFileObject>> sortFileArrayByMethod(
        const std::vector<std::shared_ptr<CFileObject>>& files, int64_t method);
    // The "sortMethod" value; 0 when absent.
    static int64_t getSortMethod();
    // "PhotoSize" 0: kFullPhotoSize; 2: 1024 x 1024; anything else: 2048 x 2048.
    static platform::Size getDefaultPhotoSize();

    // The user-defaults value of the key, or nothing.
    static std::optional<platform::PlistValue> getValue(const std::string& key);
    // Stores the value (nothing removes the key) and writes the defaults at once.
    static void saveValueForKey(const std::optional<platform::PlistValue>& value, const std::string& key);

    // A switch setting: the text "YES" or "NO". A reader that finds the key
    // absent writes "NO" under it, saves, and answers false.
    static bool switchValueForKey(const std::string& key);
    static void setSwitchValueForKey(bool on, const std::string& key);

    // The remote switch of two features: "SS" "0" switches them off for
    // every version, "SS-Ver" for that one application version.
    static constexpr const char* kRemoteSwitchKey = "SS";
    static constexpr const char* kRemoteSwitchVersionKey = "SS-Ver";
    // Stores "SS" and "SS-Ver" of the options (texts, numbers as their
    // digits); a value that is missing, of another kind, or no options at
    // all removes the stored entry.
    static void parseOptions(const std::optional<platform::PlistValue::Dictionary>& options);
    // NO when "SS" is "0" or "SS-Ver" is the running short version.
    static bool shouldShow();

    // 0 no biometrics, 1 Touch ID, 2 Face ID, from the device profile.
    static int deviceAuthType();
};
