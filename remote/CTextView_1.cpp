#include "remote/CTextView_1.h"

#include "platform/ui/InterfaceFile.h"

using namespace platform;

void CTextView_1::registerInterfaceFile() {
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
        contents.addObject(std::static_pointer_cast<UIView>(std::make_shared<CTextView_1>(Rect(0, 0, 320, 200))));
    });
}
