#include "platform/ui/QLPreviewController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"

namespace platform {

namespace {
// The answers tests set, by lower-case extension.
struct PreviewAnswers {
    std::mutex mutex;
    std::map<std::string, bool> byExtension;
};
}  // namespace

bool QLPreviewController::canPreviewItem(const std::string& path) {
    const std::string extension = TextUtils::asciiLowercase(TextUtils::pathExtension(path));
    if (auto answers = InstanceOwner::installed<PreviewAnswers>()) {
        std::lock_guard lock(answers->mutex);
        auto it = answers->byExtension.find(extension);
        if (it != answers->byExtension.end()) return it->second;
    }
    // A link counts as what it points to.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

void QLPreviewController::setCanPreviewAnswerForExtension(const std::string& extension, std::optional<bool> answer) {
    auto answers = InstanceOwner::shared<PreviewAnswers>();
    std::lock_guard lock(answers->mutex);
    const std::string key = TextUtils::asciiLowercase(extension);
    if (answer) answers->byExtension[key] = *answer;
    else answers->byExtension.erase(key);
}

}  // namespace platform
