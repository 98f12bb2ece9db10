#pragma once
#include <optional>
#include <string>

#include "platform/ui/UIViewController.h"

namespace platform {

// The preview service's controller. Only its class question is here so far:
// whether it can show a file. Our stand-in answers YES for a readable regular
// file; tests set the answer for an extension instead.
class QLPreviewController : public UIViewController {
public:
    // `path` is the file URL's path.
    static bool canPreviewItem(const std::string& path);
    // Tests: the answer for files whose extension is `extension` (compared in
    // lower case); nullopt brings the default answer back. Kept by the
    // current instance owner.
    static void setCanPreviewAnswerForExtension(const std::string& extension, std::optional<bool> answer);
};

}  // namespace platform
