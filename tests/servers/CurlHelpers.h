#pragma once
// Small libcurl helpers for the server smoke tests: one easy handle per call.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace quilltest {

struct CurlOutcome {
    CURLcode code = CURLE_OK;
    long response = 0;    // the last FTP reply code
    std::string body;     // what was downloaded
    std::string message;  // libcurl's error text
};

inline size_t curlAppend(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct CurlUploadSource {
    const std::string* bytes;
    size_t offset = 0;
};

inline size_t curlRead(char* buffer, size_t size, size_t count, void* source) {
    auto* s = static_cast<CurlUploadSource*>(source);
    size_t n = std::min(size * count, s->bytes->size() - s->offset);
    std::memcpy(buffer, s->bytes->data() + s->offset, n);
    s->offset += n;
    return n;
}

// Runs one transfer of `url`. With `upload`, its bytes are sent (STOR);
// otherwise the answer is downloaded into CurlOutcome::body.
inline CurlOutcome curlTransfer(const std::string& url, const std::string& user, const std::string& password,
                                const std::string* upload = nullptr,
                                const std::function<void(CURL*)>& configure = {}) {
    CurlOutcome out;
    CURL* curl = curl_easy_init();
    char errorText[CURL_ERROR_SIZE] = {0};
    CurlUploadSource source{upload};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (upload) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, curlRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &source);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload->size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlAppend);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
    }
    if (configure) configure(curl);
    out.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.response);
    out.message = errorText[0] ? errorText : curl_easy_strerror(out.code);
    curl_easy_cleanup(curl);
    return out;
}

// Bytes that show a corrupted transfer: every value, with no repeating pattern.
inline std::string testBytes(size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

}  // namespace quilltest
