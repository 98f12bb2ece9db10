#pragma once
// A console session against the key window, as a person at the terminal
// runs it: the commands one per line, answered with all the console printed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/UIWindow.h"

namespace quilltest {

inline std::string keyWindowSession(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out;
    platform::UIDriver driver(platform::UIWindow::keyWindow());
    platform::ConsoleFrontEnd console(driver, in, out);
    EXPECT_EQ(console.run(), 0);
    return out.str();
}

}  // namespace quilltest
