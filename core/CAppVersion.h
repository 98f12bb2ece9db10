#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The application's version texts, and a version row of the older store.
class CAppVersion {
public:
    // "CFBundleShortVersionString" and "CFBundleVersion" of the main bundle.
    static std::string appVersion();
    static std::string appBuild();

    int64_t idVersion() const { return idVersion_; }
    void setIdVersion(int64_t v) { idVersion_ = v; }
    const std::optional<std::string>& lastVersion() const { return lastVersion_; }
    void setLastVersion(std::optional<std::string> v) { lastVersion_ = std::move(v); }
    const std::optional<std::string>& lastBuild() const { return lastBuild_; }
    void setLastBuild(std::optional<std::string> v) { lastBuild_ = std::move(v); }

private:
    int64_t idVersion_ = 0;
    std::optional<std::string> lastVersion_;
    std::optional<std::string> lastBuild_;
};
