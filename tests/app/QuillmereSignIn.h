#pragma once
// Signing in to a cloud service from a console session as a person does
// through the system browser.
#include "QuillmereChild.h"

#include <gtest/gtest.h>

#include <string>

#include "core/NSDictionaryExtension.h"

namespace quilltest {

// The value of a query parameter of the address, escapes undone.
inline std::string queryValue(const std::string& url, const std::string& name) {
    const size_t query = url.find('?');
    if (query == std::string::npos) return {};
    auto values = NSDictionaryExtension::dictionaryWithFormEncodedString(url.substr(query + 1));
    if (!values || !values->contains(name)) return {};
    return values->at(name);
}

// Taps the row, which opens the service's sign-in page in the system browser,
// and opens the redirect the service would send back, with a code and the
// request's state.
inline void signInThroughTheSystemBrowser(ConsoleSession& session, const std::string& row) {
    session.send(row);
    const std::string request = session.waitForLine("(browser) ");
    ASSERT_FALSE(request.empty()) << session.output();
    const std::string redirect = queryValue(request, "redirect_uri");
    ASSERT_FALSE(redirect.empty()) << request;
    session.send("open " + redirect + "?code=code-1&state=" + queryValue(request, "state"));
}

}  // namespace quilltest
