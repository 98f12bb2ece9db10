/*
 * Turns the raw answer of a web service into either a JSON object or a reason for its absence. A
 * caller runs takeFailure first, and when that answers false hands the body text to takeObject;
 * both read JSON through parse, so the nesting limit holds for error bodies too. The field helpers
 * then pick values out of the parsed object without throwing on an unexpected shape.
 */
#include "CCloudApiResult.h"

#include "platform/services/HttpClient.h"

nlohmann::json CCloudApiResult::parse(const std::string& text) {
    using Event = nlohmann::json::parse_event_t;
    bool tooDeep = false;
    auto value = nlohmann::json::parse(
        text,
        [&tooDeep](int depth, Event event, nlohmann::json&) {
            // The outermost container is reported at depth 0, so 64 containers inside one another
            // still pass and the 65th sets the flag.
            if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxNesting) tooDeep = true;
            // Once too deep, nothing more is kept.
            return !tooDeep;
        },
        false);
    // A discarded value is no object, so callers that test is_object() refuse it just like a
    // syntax error.
    if (tooDeep) return nlohmann::json(nlohmann::json::value_t::discarded);
    return value;
}

nlohmann::json CCloudApiResult::plainFields(const nlohmann::json& object, std::initializer_list<const char*> names) {
    nlohmann::json out = nlohmann::json::object();
    if (!object.is_object()) return out;
    for (const char* name : names) {
        auto found = object.find(name);
        // is_primitive() is also true for null, which is why null is ruled out separately.
        if (found != object.end() && found->is_primitive() && !found->is_null()) out[name] = *found;
    }
    return out;
}

const nlohmann::json* CCloudApiResult::arrayField(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    // The pointer leads into `object` itself, so it is good only while that object lives
    // unchanged.
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

std::optional<std::string> CCloudApiResult::stringField(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string CCloudApiResult::bodyText(const nlohmann::json& value) {
    // Without the replace handler, dump() throws on bytes that are not UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool CCloudApiResult::takeFailure(const platform::HttpResponse& response, const MessageOf& messageOf) {
    status = response.status;
    canceled = response.canceled;
    linkLeadsOutside = response.bodyFileLeadsOutside;
    if (response.canceled) {
        errorSummary = "cancelled";
        return true;
    }
    if (!response.error.empty()) {
        errorSummary = response.error;
        return true;
    }
    if (response.status >= 200 && response.status < 300) return false;
    auto body = parse(response.body);
    std::optional<std::string> message;
    if (body.is_object()) {
        // The message is read before the body is moved into value.
        if (messageOf) message = messageOf(body);
        value = std::move(body);
    }
    // A 404 whose body is no JSON object, or yields no message, becomes "HTTP 404".
    errorSummary = message.value_or("HTTP " + std::to_string(response.status));
    return true;
}

void CCloudApiResult::takeObject(const std::string& text, bool emptyAllowed, nlohmann::json whenEmpty) {
    if (text.empty() && emptyAllowed) {
        value = std::move(whenEmpty);
        ok = true;
        return;
    }
    auto parsed = parse(text);
    if (!parsed.is_object()) {
        value = nlohmann::json();
        errorSummary = "the answer is not usable";
        return;
    }
    value = std::move(parsed);
    ok = true;
}
