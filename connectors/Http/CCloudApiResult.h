#pragma once
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {
struct HttpResponse;
}

// What one answer of a cloud service's web API came to: its JSON object, or
// why there is none. A service's client adds the fields of its own.
struct CCloudApiResult {
    bool ok = false;
    bool canceled = false;
    long status = 0;
    // The answer's JSON object; for a failure, its JSON body when it had one.
    nlohmann::json value;
    // The service's own message, the transport's reason or "HTTP n". Holds no token.
    std::string errorSummary;
    // The file an upload was to send lay outside the container as its
    // worker opened it (a link in its place); nothing was sent.
    bool linkLeadsOutside = false;

    // Answers nested deeper than this are refused whole: nothing that reads
    // one may walk it recursively into the ground.
    static constexpr int kMaxNesting = 64;
    // The one parse of every service answer: the JSON value of the text, or
    // a discarded value when it does not parse or nests deeper than kMaxNesting.
    static nlohmann::json parse(const std::string& text);
    // A copy of the object's named fields that hold a plain value (a text, a
    // number, a truth value); any other field, and any other name, is left out.
    static nlohmann::json plainFields(const nlohmann::json& object, std::initializer_list<const char*> names);
    // The object's named field when it holds an array; null for anything else
    // (no such field, another kind of value, or a value that is no object).
    static const nlohmann::json* arrayField(const nlohmann::json& object, const char* name);
    // The object's named field when it holds a text; none for anything else.
    static std::optional<std::string> stringField(const nlohmann::json& object, const char* name);
    // The compact JSON text of a request body (bytes that are not UTF-8 replaced).
    static std::string bodyText(const nlohmann::json& value);

    // Picks the service's message out of a failure's JSON body.
    using MessageOf = std::function<std::optional<std::string>(const nlohmann::json& body)>;

    // Fills the result from an answer that did not succeed (cancelled, none
    // at all, or a status outside 200..299) and answers true; answers false
    // for a successful one, of which only the status is taken.
    bool takeFailure(const platform::HttpResponse& response, const MessageOf& messageOf);
    // Takes a successful answer's text as the value: it must be a JSON object,
    // or be empty when an empty text is allowed (the value is then `whenEmpty`).
    // Sets ok, or the reason it is not.
    void takeObject(const std::string& text, bool emptyAllowed = false,
                    nlohmann::json whenEmpty = nlohmann::json());
};
