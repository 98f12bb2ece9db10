/*
 * Answers framed messages from the application with the facts and pictures of one PDF. serve()
 * loops on the socket: it reads a header and its payload, sets the processor allowance and hands
 * both to answer(), which picks the handler for the kind. The handlers share file_: open() fills
 * it, unlock() works on it in place, and draw() reads it. While file_ is empty, unlock() and
 * draw() still reply, with a failure or an empty page, so the conversation goes on.
 */
#include "platform/pdf/PdfHelperService.h"

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/helper/HelperSandbox.h"
#include "platform/pdf/PdfSandbox.h"

namespace platform {

std::optional<std::string> PdfHelperService::answer(PdfMessage::Kind kind, const std::string& payload) {
    PdfMessage::Reader in(payload);
    std::string out;
    switch (kind) {
    case PdfMessage::Kind::Open: out = open(in); break;
    case PdfMessage::Kind::Unlock: out = unlock(in); break;
    case PdfMessage::Kind::Draw: out = draw(in); break;
    }
    // Checked once, after the handler: a payload that was too short voids the reply, so the empty
    // strings open() and draw() return early never go out.
    if (!in.ok()) return std::nullopt;
    return out;
}

std::string PdfHelperService::open(PdfMessage::Reader& in) {
    const bool hasPassword = in.u8() != 0;
    const std::string secret = in.text();
    PdfMessage::Writer out;
    if (!in.ok()) return {};
    std::optional<std::string> password;
    if (hasPassword) password = secret;
    PdfFile::OpenStatus status = PdfFile::OpenStatus::Unreadable;
    // Runs on each Open message and replaces the former document, with null when opening fails. A
    // locked file is kept too, with page count 0, so that unlock() has something to work on.
    file_ = opener_(password, &status);
    if (!file_) status = PdfFile::OpenStatus::Unreadable;
    out.u32(static_cast<uint32_t>(status));
    out.u8(file_ && file_->isEncrypted() ? 1 : 0);
    out.i32(file_ ? file_->pageCount() : 0);
    const auto id = file_ ? file_->pdfId() : std::nullopt;
    out.u8(id ? 1 : 0);
    out.text(id.value_or(std::string()));
    return out.take();
}

std::string PdfHelperService::unlock(PdfMessage::Reader& in) {
    const std::string password = in.text();
    PdfMessage::Writer out;
    // The order matters: a cut-off password is not tried, and a missing file is not dereferenced.
    const bool opened = in.ok() && file_ && file_->unlock(password);
    out.u8(opened ? 1 : 0);
    out.i32(opened ? file_->pageCount() : 0);
    return out.take();
}

std::string PdfHelperService::draw(PdfMessage::Reader& in) {
    const int page = in.i32(), width = in.i32(), height = in.i32();
    const bool withTextAndLinks = in.u8() != 0;
    PdfMessage::Writer out;
    if (!in.ok()) return {};
    std::optional<PdfFile::Pixels> pixels;
    PdfFile::Size size;
    std::string text;
    std::vector<PdfFile::Link> links;
    if (file_) {
        // The text is taken in the same pass over the page as the picture.
        auto drawing = file_->drawPage(page, width, height, withTextAndLinks);
        size = drawing.size;
        pixels = std::move(drawing.pixels);
        if (withTextAndLinks) {
            text = std::move(drawing.text);
            if (text.size() > kMaxTextBytes) text.resize(kMaxTextBytes);
            links = file_->pageLinks(page);
            if (links.size() > kMaxLinks) links.resize(kMaxLinks);
        }
    }
    // The whole answer's room at once: the pixels are its bulk.
    out.reserve(64 + (pixels ? pixels->rgba.size() : 0) + text.size() + links.size() * 64);
    // Each field is written even when nothing was drawn, with zero pixel sizes and empty pixels,
    // because the layout in PdfMessage is fixed and has no optional parts.
    out.u8(pixels ? 1 : 0);
    out.f64(size.width);
    out.f64(size.height);
    out.i32(pixels ? pixels->width : 0);
    out.i32(pixels ? pixels->height : 0);
    out.bytes(pixels ? pixels->rgba.data() : nullptr, pixels ? pixels->rgba.size() : 0);
    out.text(text);
    out.u32(static_cast<uint32_t>(links.size()));
    for (const auto& link : links) {
        out.f64(link.x);
        out.f64(link.y);
        out.f64(link.width);
        out.f64(link.height);
        out.u32(static_cast<uint32_t>(link.kind));
        out.text(link.uri);
        out.i32(link.page);
    }
    return out.take();
}

int PdfHelperService::serve(int socket, int documentFd) {
    // The application gone (ended, or killed), this process ends too, even
    // in the middle of a page.
    HelperSandbox::exitWhenClosed(socket);
    // Memory freed after a page stays with the process for the next one
    // (a page's bitmap and answer are the same size every time): handing it
    // back and taking it again costs a page fault per 4 KB.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The lambda only borrows the descriptor, which must stay open as long as messages are served,
    // since a later Open reads it again.
    PdfHelperService service([documentFd](const std::optional<std::string>& password, PdfFile::OpenStatus* status) {
        return PdfFile::openDescriptor(documentFd, password, status);
    });
    char head[PdfMessage::kHeaderBytes];
    std::string payload;
    for (;;) {
        if (!HelperMessage::readAll(socket, head, sizeof head)) return 0;
        const auto header = PdfMessage::header(head);
        if (!header) return 2;
        // header() is given kMaxPayload as its limit, so this grows to 64 MiB at most.
        payload.resize(header->second);
        if (!HelperMessage::readAll(socket, payload.data(), payload.size())) return 0;
        // Set anew for each message before its work starts; Unlock shares the allowance of Open.
        PdfSandbox::allowCpuSeconds(header->first == PdfMessage::Kind::Draw ? kDrawSeconds : kOpenSeconds);
        const auto reply = service.answer(header->first, payload);
        // Status 2 marks a message that made no sense, while a closed socket ends with 0.
        if (!reply) return 2;
        if (!PdfMessage::sendFrame(socket, header->first, *reply)) return 0;
    }
}

}  // namespace platform
