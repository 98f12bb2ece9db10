/*
 * Tells the tests whether they run under CI and where their data and helper programs lie.
 */
#include "TestEnvironment.h"

#include <cstdlib>

namespace quilltest {

bool underCI() {
    const char* ci = std::getenv("CI");
    // An empty value, "0" and "false" count as no CI; the comparison is exact, so "False" counts
    // as CI.
    return ci != nullptr && *ci != '\0' && std::string(ci) != "0" && std::string(ci) != "false";
}

std::string sourceDir() {
    if (const char* env = std::getenv("QUILL_SOURCE_DIR"); env && *env) return env;
    return QUILL_SOURCE_DIR;
}

std::string pdfHelperPath() { return QUILL_PDF_HELPER; }

std::string mediaProbePath() { return QUILL_MEDIA_PROBE; }

std::string dataPath(const std::string& relative) {
    return sourceDir() + "/tests/data/" + relative;
}

}  // namespace quilltest
