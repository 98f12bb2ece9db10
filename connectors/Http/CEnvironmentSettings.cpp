/*
 * Looks up each name with getenv and copies a non-empty value over its string.
 */
#include "connectors/Http/CEnvironmentSettings.h"

#include <cstdlib>

void CEnvironmentSettings::read(std::initializer_list<std::pair<const char*, std::string*>> fields) {
    for (const auto& [name, field] : fields) {
        if (const char* value = std::getenv(name); value && *value) *field = value;
    }
}
