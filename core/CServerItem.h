#pragma once
#include <cstdint>
#include <optional>
#include <string>

// One row of the older store's server table: a saved server, a website
// bookmark, or one of the built-in rows that stand for a service. A new item
// has absent texts and zero numbers.
class CServerItem {
public:
    int64_t serverID() const { return serverID_; }
    void setServerID(int64_t v) { serverID_ = v; }
    const std::optional<std::string>& serverName() const { return serverName_; }
    void setServerName(std::optional<std::string> v) { serverName_ = std::move(v); }
    const std::optional<std::string>& serverType() const { return serverType_; }
    void setServerType(std::optional<std::string> v) { serverType_ = std::move(v); }
    const std::optional<std::string>& hostURL() const { return hostURL_; }
    void setHostURL(std::optional<std::string> v) { hostURL_ = std::move(v); }
    const std::optional<std::string>& defaultPath() const { return defaultPath_; }
    void setDefaultPath(std::optional<std::string> v) { defaultPath_ = std::move(v); }
    int64_t defaultPort() const { return defaultPort_; }
    void setDefaultPort(int64_t v) { defaultPort_ = v; }
    const std::optional<std::string>& userName() const { return userName_; }
    void setUserName(std::optional<std::string> v) { userName_ = std::move(v); }
    // The password; stored only when there is no key path.
    const std::optional<std::string>& passWord() const { return passWord_; }
    void setPassWord(std::optional<std::string> v) { passWord_ = std::move(v); }
    // The private-key file, absolute once read.
    const std::optional<std::string>& keyPath() const { return keyPath_; }
    void setKeyPath(std::optional<std::string> v) { keyPath_ = std::move(v); }
    // The key's pass phrase; stored instead of the password with a key path.
    const std::optional<std::string>& passPhrase() const { return passPhrase_; }
    void setPassPhrase(std::optional<std::string> v) { passPhrase_ = std::move(v); }
    const std::optional<std::string>& caPath() const { return caPath_; }
    void setCaPath(std::optional<std::string> v) { caPath_ = std::move(v); }

private:
    int64_t serverID_ = 0;
    std::optional<std::string> serverName_;
    std::optional<std::string> serverType_;
    std::optional<std::string> hostURL_;
    std::optional<std::string> defaultPath_;
    int64_t defaultPort_ = 0;
    std::optional<std::string> userName_;
    std::optional<std::string> passWord_;
    std::optional<std::string> keyPath_;
    std::optional<std::string> passPhrase_;
    std::optional<std::string> caPath_;
};
