// The application's own set of service modules and browser makers, for every
// test of the suite.
#include "app/ServiceModules.h"

#include <gtest/gtest.h>

namespace {
class ServiceModulesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { installServiceModules(); }
};
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServiceModulesEnvironment);
}  // namespace
