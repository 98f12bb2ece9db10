// A text or web page file as the previews read it: the first lines of plain
// text, the text of markup with its character references, the UTF-8 check of
// a file's head, and the links of a page resolved against its address.
#include "FuzzContainer.h"
#include "platform/ui/TextPreview.h"
#include "platform/ui/WebPageView.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::container();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)platform::TextPreview::isUTF8TextHead(text);
    (void)platform::TextPreview::firstLines(text);
    (void)platform::TextPreview::firstLinesOfMarkup(text);
    (void)platform::TextPreview::decodeEntities(text);
    const std::string page(text);
    for (const auto& link : platform::WebPageView::linksInHTML(page, "file:///Documents/page.html"))
        (void)link;
    return 0;
}
