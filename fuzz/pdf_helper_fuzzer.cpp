// A PDF file as the drawing process reads it: opened (no password, then the
// seeds' password tried as an unlock), and its first pages drawn small with their
// text and links, through the same messages the application sends. The
// process's own limits (memory, processor time) are the harness's
// -rss_limit_mb and -timeout here.
#include "platform/pdf/PdfHelperService.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    platform::PdfHelperService service([&bytes](const std::optional<std::string>& password,
                                                platform::PdfFile::OpenStatus* status) {
        return platform::PdfFile::openBytes(bytes, password, status);
    });
    platform::PdfMessage::Writer open;
    open.u8(0);
    open.text("");
    const auto opened = service.answer(platform::PdfMessage::Kind::Open, open.payload());
    if (!opened) return 0;
    platform::PdfMessage::Reader in(*opened);
    const uint32_t status = in.u32();
    in.u8();
    int pages = in.i32();
    if (status == static_cast<uint32_t>(platform::PdfFile::OpenStatus::Locked)) {
        // The password of the encrypted seeds.
        platform::PdfMessage::Writer unlock;
        unlock.text("secret");
        const auto unlocked = service.answer(platform::PdfMessage::Kind::Unlock, unlock.payload());
        if (!unlocked) return 0;
        platform::PdfMessage::Reader answer(*unlocked);
        if (answer.u8() == 0) return 0;
        pages = answer.i32();
    }
    for (int page = 1; page <= std::min(pages, 3); ++page) {
        platform::PdfMessage::Writer draw;
        draw.i32(page);
        draw.i32(96);
        draw.i32(96);
        draw.u8(1);
        service.answer(platform::PdfMessage::Kind::Draw, draw.payload());
    }
    return 0;
}
