// quillmere-pdf: the application's PDF drawing process. The application
// starts one per open document, beside its own executable, with the
// conversation's socket as descriptor 3 and the document, open for reading,
// as descriptor 4. It confines itself before it reads a byte of the document
// and then answers until the socket closes.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/pdf/PdfHelperService.h"
#include "platform/pdf/PdfSandbox.h"

int main() {
    constexpr int kSocket = 3;
    constexpr int kDocument = 4;
    // Nothing else of the application's is kept open here.
    ::close_range(kDocument + 1, UINT_MAX, 0);
    struct stat info {};
    if (::fstat(kSocket, &info) != 0 || !S_ISSOCK(info.st_mode) || ::fstat(kDocument, &info) != 0) return 2;
    platform::PdfSandbox::confine(S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0);
    return platform::PdfHelperService::serve(kSocket, kDocument);
}
