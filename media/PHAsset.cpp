/*
 * Answers an asset's value by key; any key but "filename" gives none.
 */
#include "media/PHAsset.h"

#include "platform/services/TextUtils.h"

std::optional<std::string> PHAsset::valueForKey(const std::string& key) const {
    if (key == "filename") return platform::TextUtils::lastPathComponent(properties_.path);
    return std::nullopt;
}
