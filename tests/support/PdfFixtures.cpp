/*
 * Builds PDF files as strings and runs qpdf on files for encryption and checks. The page builders
 * return descriptions, which pdfBytes() turns into a file: it numbers all objects first, then
 * composes their bodies, then writes them in order while noting the offsets for the
 * cross-reference table. pdfOfChainedSections() writes its own small file without that path. The
 * qpdf helpers work on paths, so a fixture has to be on disk, for instance through writePdf(),
 * before they are called.
 */
#include "PdfFixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace quilltest {

namespace {

// Writes a PDF literal string. Parentheses and backslashes get a backslash, so that the text
// cannot end the string early: a(b) becomes (a\(b\)).
std::string pdfString(const std::string& text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// Uses the stream's default format of six significant digits, so 612.0 gives "612". Keep values
// below a million: 1000000 would come out as "1e+06", and PDF numbers have no exponent form.
std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Runs a program with its arguments, its output thrown away; true on status 0.
bool runQuietly(const std::vector<std::string>& argv) {
    // The pointers lead into argv's own strings, which must outlive the spawn; the null entry ends
    // the list.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A program that cannot be started shows up either here or as a non-zero exit status of the
    // child; both give false.
    if (rc != 0) return false;
    int status = 0;
    // A signal may interrupt the wait, so it is repeated until the child has been collected.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<PdfFixturePage> numberedPdfPages(int count) {
    // A negative count gives no pages; without the clamp the cast would ask for a huge vector.
    std::vector<PdfFixturePage> pages(static_cast<size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) pages[static_cast<size_t>(i)].lines = {"Page " + std::to_string(i + 1)};
    return pages;
}

PdfFixturePage pageOfUnendedSaves(int count) {
    PdfFixturePage page;
    page.content.reserve(static_cast<size_t>(std::max(0, count)) * 2);
    for (int i = 0; i < count; ++i) page.content += "q ";
    return page;
}

// Each form's content draws /X, and its own resources bind that name to the next form, so one name
// serves every level. The last level fills rectangles instead. Depth 3 with fanout 2 makes three
// objects but 2 * 2 * 2 = 8 rectangles to draw. Depth must be at least 1, as the page itself
// refers to object 0.
PdfFixturePage pageOfNestedForms(int depth, int fanout) {
    PdfFixturePage page;
    page.content = "/X Do\n";
    page.xobjects = "/X {0}";
    for (int level = 0; level < depth; ++level) {
        std::string body;
        for (int i = 0; i < fanout; ++i) body += level + 1 < depth ? "q /X Do Q " : "0 0 1 1 re f ";
        const std::string resources =
            level + 1 < depth ? " /Resources << /XObject << /X {" + std::to_string(level + 1) + "} >> >>" : "";
        page.objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792]" + resources + " /Length " +
                               std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream");
    }
    return page;
}

PdfFixturePage pageOfHugeImage(int side) {
    PdfFixturePage page;
    // An image is drawn in the unit square, and this matrix stretches it over the default 612 by
    // 792 page.
    page.content = "q 612 0 0 792 0 0 cm /Im Do Q\n";
    page.xobjects = "/Im {0}";
    page.objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                           std::to_string(side) +
                           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 10 >>\nstream\n0123456789\nendstream");
    return page;
}

std::string pdfOfChainedSections(int sections) {
    std::string out =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n";
    // Offset of the section written last. Each later section stores it as /Prev and startxref
    // names the final one, so a reader walks from the end of the file back to the first section,
    // which has no /Prev.
    size_t previous = 0;
    for (int i = 0; i < sections; ++i) {
        const size_t at = out.size();
        out += "xref\n0 0\ntrailer<</Size 4/Root 1 0 R";
        if (i > 0) out += "/Prev " + std::to_string(previous);
        out += ">>\n";
        previous = at;
    }
    out += "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
    return out;
}

std::string pdfBytes(const std::vector<PdfFixturePage>& pages, bool withId) {
    // Object numbers: 1 catalog, 2 page tree, 3 font, 4 named destinations,
    // then per page its page object, its content, its link annotations and
    // its own objects.
    std::vector<int> pageObject, contentObject;
    std::vector<std::vector<int>> linkObjects, ownObjects;
    // Numbers are handed out before any body is written, so that bodies can refer to objects
    // further on. A first page with one link and two own objects takes 5 (page), 6 (content), 7
    // (link), 8 and 9; the next page starts at 10.
    int next = 5;
    for (const auto& page : pages) {
        pageObject.push_back(next++);
        contentObject.push_back(next++);
        linkObjects.emplace_back();
        for (size_t i = 0; i < page.links.size(); ++i) linkObjects.back().push_back(next++);
        ownObjects.emplace_back();
        for (size_t i = 0; i < page.objects.size(); ++i) ownObjects.back().push_back(next++);
    }
    // "{k}" of a page's own text becomes the reference to its object k.
    auto withReferences = [&](size_t p, std::string text) {
        // With own objects 8 and 9, "/X {1}" becomes "/X 9 0 R". The search goes on behind the
        // inserted reference, and a mark whose number has no object stays as it is.
        for (size_t k = 0; k < ownObjects[p].size(); ++k) {
            const std::string mark = "{" + std::to_string(k) + "}";
            const std::string ref = std::to_string(ownObjects[p][k]) + " 0 R";
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + ref.size()))
                text.replace(at, mark.size(), ref);
        }
        return text;
    };
    auto pageRef = [&](int page) {
        // Link targets count pages from 1 and are clamped into the document: in a file of three
        // pages, 0 leads to the first and 9 to the third.
        const int index = std::clamp(page, 1, std::max(1, static_cast<int>(pages.size()))) - 1;
        return std::to_string(pageObject.empty() ? 0 : pageObject[static_cast<size_t>(index)]) + " 0 R";
    };

    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 4 0 R >> >>";
    std::string kids;
    for (int o : pageObject) kids += std::to_string(o) + " 0 R ";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // A name tree has to list its names in sorted order, which the map provides. When two links
    // define the same name, the later one's page wins.
    std::map<std::string, int> named;
    for (const auto& page : pages) {
        for (const auto& link : page.links) {
            if (link.kind == PdfFixtureLink::Kind::Named) named[link.target] = link.page;
        }
    }
    std::string names;
    for (const auto& [name, page] : named) names += pdfString(name) + " [" + pageRef(page) + " /Fit] ";
    objects[4] = "<< /Names [" + names + "] >>";

    for (size_t p = 0; p < pages.size(); ++p) {
        const auto& page = pages[p];
        // A page's own content is written unchanged: "{k}" marks are replaced only in its objects
        // and XObject resources.
        std::string content = page.content;
        if (content.empty()) {
            // The first baseline lies 72 points below the top edge, at 720 on a page 792 high.
            content = "BT /F1 18 Tf 72 " + number(page.height - 72) + " Td";
            auto lines = page.lines.empty() ? std::vector<std::string>{"Page " + std::to_string(p + 1)} : page.lines;
            for (size_t i = 0; i < lines.size(); ++i) {
                // Td moves relative to the start of the current line, so the steps add up: 720,
                // 696, 672.
                if (i) content += " 0 -24 Td";
                content += " " + pdfString(lines[i]) + " Tj";
            }
            content += " ET\n";
        }
        for (size_t k = 0; k < page.objects.size(); ++k) objects[ownObjects[p][k]] = withReferences(p, page.objects[k]);
        const std::string xobjects =
            page.xobjects.empty() ? std::string() : " /XObject << " + withReferences(p, page.xobjects) + " >>";
        // /Length counts exactly the bytes between the line break after "stream" and "endstream".
        // The newline that ends generated text is part of the content and is counted too.
        objects[contentObject[p]] =
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream";
        std::string annots;
        for (size_t i = 0; i < page.links.size(); ++i) {
            const auto& link = page.links[i];
            std::string action;
            switch (link.kind) {
                case PdfFixtureLink::Kind::Uri: action = "/A << /S /URI /URI " + pdfString(link.target) + " >>"; break;
                case PdfFixtureLink::Kind::GoTo: action = "/A << /S /GoTo /D [" + pageRef(link.page) + " /Fit] >>"; break;
                case PdfFixtureLink::Kind::Named: action = "/Dest " + pdfString(link.target); break;
                case PdfFixtureLink::Kind::Launch: action = "/A << /S /Launch /F " + pdfString(link.target) + " >>"; break;
                case PdfFixtureLink::Kind::RemoteGoTo:
                    action = "/A << /S /GoToR /F " + pdfString(link.target) + " /D [0 /Fit] >>";
                    break;
            }
            // /Rect takes two corners, not a size: x 72, y 700, width 100 and height 20 give [72
            // 700 172 720].
            objects[linkObjects[p][i]] = "<< /Type /Annot /Subtype /Link /Rect [" + number(link.x) + " " +
                                          number(link.y) + " " + number(link.x + link.width) + " " +
                                          number(link.y + link.height) + "] /Border [0 0 0] " + action + " >>";
            annots += std::to_string(linkObjects[p][i]) + " 0 R ";
        }
        objects[pageObject[p]] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(page.width) + " " +
                                 number(page.height) + "]" +
                                 (page.rotate ? " /Rotate " + std::to_string(page.rotate) : std::string()) +
                                 " /Resources << /Font << /F1 3 0 R >>" + xobjects + " >> /Contents " +
                                 std::to_string(contentObject[p]) + " 0 R" +
                                 (annots.empty() ? std::string() : " /Annots [" + annots + "]") + " >>";
    }

    // The second line holds four bytes above 127, the customary sign to other tools that the file
    // is binary.
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets(static_cast<size_t>(next), 0);
    for (const auto& [n, body] : objects) {
        // The offset is taken before the object is appended, so it points at the object's number,
        // as the table requires.
        offsets[static_cast<size_t>(n)] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
    for (int n = 1; n < next; ++n) {
        char entry[32];
        // Each entry must be exactly 20 bytes, the space before the newline included, because
        // readers compute an entry's position from its number. Every number from 1 to next - 1 has
        // a body, as the loops above walk the same lists that were numbered.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[static_cast<size_t>(n)]);
        out += entry;
    }
    // A document identifier made from the content, so that two fixtures differ.
    uint64_t hash = 1469598103934665603ull;
    // The hash covers everything written so far, so equal pages always give the same identifier.
    // The bytes are taken as unsigned, which keeps those above 127 from being sign-extended.
    for (unsigned char c : out) hash = (hash ^ c) * 1099511628211ull;
    char id[40];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(hash),
                  static_cast<unsigned long long>(hash * 31 + 7));
    out += "trailer\n<< /Size " + std::to_string(next) + " /Root 1 0 R" +
           (withId ? " /ID [<" + std::string(id) + "> <" + id + ">]" : std::string()) + " >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

bool writePdf(const std::string& path, const std::vector<PdfFixturePage>& pages, bool withId) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << pdfBytes(pages, withId);
    // Flushing before the test brings out write errors that buffering would still hide; a failed
    // open gives false here as well.
    return static_cast<bool>(out.flush());
}

bool encryptPdfCopy(const std::string& source, const std::string& target, const std::string& userPassword,
                    PdfCipher cipher) {
    std::vector<std::string> command{"qpdf"};
    // qpdf writes RC4 only when told that the weak cipher is meant.
    if (cipher == PdfCipher::Rc4) command.push_back("--allow-weak-crypto");
    // qpdf expects the user password, the owner password and then the key length, with "--"
    // closing the encryption options before the file names. User password "abc" gets the owner
    // password "owner-abc".
    command.insert(command.end(), {"--encrypt", userPassword, "owner-" + userPassword});
    switch (cipher) {
    case PdfCipher::Aes256: command.push_back("256"); break;
    case PdfCipher::Aes128: command.insert(command.end(), {"128", "--use-aes=y"}); break;
    case PdfCipher::Rc4: command.insert(command.end(), {"128", "--use-aes=n"}); break;
    }
    command.insert(command.end(), {"--", source, target});
    return runQuietly(command);
}

bool qpdfAccepts(const std::string& path, const std::string& password) {
    // Only exit status 0 counts, and qpdf reports mere warnings with a status of their own, so a
    // file it has to repair is not accepted.
    if (password.empty()) return runQuietly({"qpdf", "--check", path});
    return runQuietly({"qpdf", "--password=" + password, "--check", path});
}

}  // namespace quilltest
