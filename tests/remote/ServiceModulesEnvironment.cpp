// The application's own set of service modules and browser makers, and the
// stored classes its owner registers, for every test of the suite.
#include "app/ServiceModules.h"
#include "connectors/ConnectorArchiveClasses.h"
#include "core/CoreArchiveClasses.h"
#include "transfer/TaskArchiveClasses.h"

#include <gtest/gtest.h>

namespace {
class ServiceModulesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        registerCoreArchiveClasses();
        registerTaskArchiveClasses();
        registerConnectorArchiveClasses();
        installServiceModules();
    }
};
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServiceModulesEnvironment);
}  // namespace
