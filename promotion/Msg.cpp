/*
 * Turns one JSON object of a service reply into a Msg, tolerating missing fields and skipping text
 * lines of the wrong type.
 */
#include "promotion/Msg.h"

#include "connectors/Http/CCloudApiResult.h"


std::shared_ptr<Msg> Msg::fromReplyObject(const nlohmann::json& object) {
    if (!object.is_object()) return nullptr;
    auto msg = std::make_shared<Msg>();
    msg->msg_title = CCloudApiResult::stringField(object, "msg_title");
    std::string content;
    if (auto lines = object.find("msg_content"); lines != object.end() && lines->is_array()) {
        // A flag and not a test for empty content, so a leading empty line keeps its break: ["",
        // "a"] gives "\na".
        bool first = true;
        for (const auto& line : *lines) {
            if (!line.is_string()) continue;
            if (!first) content += '\n';
            content += line.get<std::string>();
            first = false;
        }
    }
    msg->msg_content = content;
    if (auto url = CCloudApiResult::stringField(object, "msg_url")) {
        std::string plain;
        for (size_t i = 0; i < url->size(); ++i) {
            // Drops only the backslash; the next round appends the slash. A final backslash stays.
            if ((*url)[i] == '\\' && i + 1 < url->size() && (*url)[i + 1] == '/') continue;
            plain += (*url)[i];
        }
        msg->msg_url = plain;
    }
    return msg;
}
