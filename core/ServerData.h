#pragma once
#include <optional>
#include <string>

// One server row of the oldest store ("appData"). Every field a text; a
// NULL column, or one that does not decode, leaves its field absent.
struct ServerData {
    std::optional<std::string> serverId;
    std::optional<std::string> serverName;
    std::optional<std::string> serverPath;
    std::optional<std::string> serverport;
    std::optional<std::string> serverType;
    std::optional<std::string> userName;
    std::optional<std::string> password;
    std::optional<std::string> serverURL;
};
