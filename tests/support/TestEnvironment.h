#pragma once
#include <string>

namespace quilltest {

// True when the tests run under CI (the CI variable is set): then a fixture
// that cannot start its server fails instead of skipping.
bool underCI();

// The checkout's root folder, for test data under tests/.
std::string sourceDir();

// The PDF drawing process built beside the application, which the tests'
// documents are drawn by (QUILLMERE_PDF_HELPER, set for every test).
std::string pdfHelperPath();
// The media probe built beside the application, which the tests' songs and
// videos are opened by first (QUILLMERE_MEDIA_PROBE, set for every test).
std::string mediaProbePath();

// A path under tests/data/.
std::string dataPath(const std::string& relative);

}  // namespace quilltest
