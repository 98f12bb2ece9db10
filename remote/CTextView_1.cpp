/*
 * Registers, once, a builder that makes the text view at 320 by 200.
 */
#include "remote/CTextView_1.h"

#include "platform/ui/ViewInterfaceFile.h"

using namespace platform;

void CTextView_1::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] { return std::make_shared<CTextView_1>(Rect(0, 0, 320, 200)); });
}
