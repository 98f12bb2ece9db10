#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quilltest {

// A small PDF writer for test fixtures: pages of lines of text in a base
// font, with link annotations, and an encrypted copy made by qpdf.
struct PdfFixtureLink {
    enum class Kind {
        Uri,        // /URI action with `target`
        GoTo,       // /GoTo action to `page`
        Named,      // /Dest by name `target`, defined as a destination to `page`
        Launch,     // /Launch action of the file `target`
        RemoteGoTo  // /GoToR action into the file `target`
    };
    Kind kind = Kind::Uri;
    std::string target;
    int page = 0;
    // In the page's points, origin at the bottom left as in the file.
    double x = 0, y = 0, width = 0, height = 0;
};

struct PdfFixturePage {
    std::vector<std::string> lines;  // drawn from the top, 24 points apart
    double width = 612;
    double height = 792;
    // The page's turn as shown, clockwise in degrees (a multiple of 90).
    int rotate = 0;
    std::vector<PdfFixtureLink> links;
    // A content stream of its own in place of the lines, with objects of its
    // own (each a whole object body) and XObject resources ("/Name {k}"):
    // "{k}" in the content's objects and resources becomes a reference to
    // object k of `objects`.
    std::string content;
    std::vector<std::string> objects;
    std::string xobjects;
};

// Hostile pages, each cheap to write and costly to draw: `count` graphics
// state saves never restored; forms nested `depth` deep, each drawing the
// next `fanout` times; an image announcing `side` x `side` pixels with ten
// bytes of data.
PdfFixturePage pageOfUnendedSaves(int count);
PdfFixturePage pageOfNestedForms(int depth, int fanout);
PdfFixturePage pageOfHugeImage(int side);

// A PDF costly to open rather than to draw: one small page behind a chain of
// `sections` cross-reference sections, each naming the one before it, which
// a reader follows one by one when it opens the file (200,000 make about
// 10 MB, more than the drawing process's seconds to open).
std::string pdfOfChainedSections(int sections);

// The bytes of a PDF of those pages (each "Page N" when no lines are given),
// with a document identifier made from the content unless `withId` is false.
std::string pdfBytes(const std::vector<PdfFixturePage>& pages, bool withId = true);
// `count` pages, each showing "Page N".
std::vector<PdfFixturePage> numberedPdfPages(int count);
// Writes the file; false when it cannot be written.
bool writePdf(const std::string& path, const std::vector<PdfFixturePage>& pages, bool withId = true);
// The ciphers a PDF file is encrypted with: AES with a 256-bit key, AES
// with a 128-bit key, and the older RC4 with a 128-bit key.
enum class PdfCipher { Aes256, Aes128, Rc4 };
// An encrypted copy of a PDF under the user password (and an owner password
// of its own), made by qpdf; false when qpdf fails or is missing.
bool encryptPdfCopy(const std::string& source, const std::string& target, const std::string& userPassword,
                    PdfCipher cipher = PdfCipher::Aes256);
// Whether `qpdf --check` accepts the file (opened with the password, if any).
bool qpdfAccepts(const std::string& path, const std::string& password = {});

}  // namespace quilltest
