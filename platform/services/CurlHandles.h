#pragma once
// Owning handles of libcurl.
#include "platform/services/OwnedHandle.h"

#include <curl/curl.h>

namespace platform {

// libcurl
using CurlEasy = OwnedHandle<CURL, curl_easy_cleanup>;
using CurlSlist = OwnedHandle<curl_slist, curl_slist_free_all>;
using CurlUrl = OwnedHandle<CURLU, curl_url_cleanup>;

}  // namespace platform
