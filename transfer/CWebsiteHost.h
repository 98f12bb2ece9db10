#pragma once
#include "core/CHostObject.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class UIImage;
}

// A saved website bookmark, kept with the saved servers. Its GUID, and so its
// file name, begins with "website-"; that prefix is how the server list tells
// bookmarks from servers. Its kind (1) is set by whoever makes one.
class CWebsiteHost : public CHostObject {
public:
    CWebsiteHost() = default;
    ~CWebsiteHost() override = default;

    // Keyed archive: the base keys, then "kHostURL".
    static constexpr const char* kArchiveClassName = "CWebsiteHost";
    static constexpr const char* kGUIDPrefix = "website-";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    // The bookmarked address.
    std::optional<std::string> hostURL() const;
    void setHostURL(std::optional<std::string> v);
    // The site's icon and whether the server list is fetching it; not archived.
    std::shared_ptr<platform::UIImage> websiteIconImage() const;
    void setWebsiteIconImage(std::shared_ptr<platform::UIImage> v);
    bool isLoadingIcon() const;
    void setIsLoadingIcon(bool v);

    // Gives the record a GUID with one "website-" prefix, then saves it.
    bool coverSaveToFile() override;
    // The base test, then equal addresses (two absent ones are equal).
    bool isEqualTo(const CHostObject& other) const override;

private:
    std::optional<std::string> hostURL_;
    std::shared_ptr<platform::UIImage> websiteIconImage_;
    bool isLoadingIcon_ = false;
};
