// The PDF reader's state file (Library/PdfDocumentState.plist: the page a
// document was left on and when, per identifier) as a document reads it when
// it opens, and as it writes the state back over whatever the file held.
#include "FuzzContainer.h"
#include "platform/imaging/PdfDocument.h"
#include "platform/services/FileManager.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A one-page PDF with an identifier, so that its state is looked up by it.
const char kPdf[] =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
    "trailer << /Root 1 0 R /Size 4 /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] >>\n"
    "%%EOF\n";

std::string& pdfPath() {
    static std::string path;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pdfPath() = quillfuzz::container() + "/Documents/state.pdf";
    if (!platform::FileManager::writeAtomically(pdfPath(), std::string_view(kPdf, sizeof kPdf - 1))) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    if (!platform::FileManager::writeAtomically(platform::PdfDocument::stateFilePath(), bytes, 0644, nullptr,
                                                platform::FileManager::Flush::none))
        return 0;
    if (auto document = platform::PdfDocument::withDocumentFilePath(pdfPath(), std::nullopt)) {
        (void)document->pageNumber();
        (void)document->lastOpen();
        document->setPageNumber(document->pageNumber() + 1);
        (void)document->saveState();
    }
    return 0;
}
