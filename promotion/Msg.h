#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// One message of the maker's message service: a title, its text and a web
// address, each possibly missing.
class Msg {
public:
    std::optional<std::string> msg_title;
    std::optional<std::string> msg_content;
    std::optional<std::string> msg_url;

    // The message of one object of the reply's "msg": "msg_title" (a text or
    // null), "msg_content" (texts joined with "\n"; an empty text when it is
    // missing), "msg_url" (a text or null, every "\/" turned into "/"). An
    // element that is not an object is no message.
    static std::shared_ptr<Msg> fromReplyObject(const nlohmann::json& object);
};
