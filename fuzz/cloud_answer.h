#pragma once
// The answer of a cloud service as its client reads it: the first byte picks
// the status (a success or a failure with a JSON body), the rest is the body,
// read through the one shared parse.
#include "connectors/Http/CCloudApiResult.h"
#include "platform/services/HttpClient.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillfuzz {

inline CCloudApiResult cloudAnswer(const uint8_t* data, size_t size, const char* messageField) {
    CCloudApiResult result;
    if (size == 0) return result;
    static const long statuses[] = {200, 200, 200, 204, 400, 401, 409, 500};
    platform::HttpResponse response;
    response.status = statuses[data[0] % 8];
    response.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    auto message = [messageField](const nlohmann::json& body) -> std::optional<std::string> {
        auto found = body.find(messageField);
        if (found == body.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    if (!result.takeFailure(response, message)) result.takeObject(response.body, response.status == 204);
    return result;
}

}  // namespace quillfuzz
