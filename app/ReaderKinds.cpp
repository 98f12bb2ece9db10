#include "ReaderKinds.h"

#include "local/CDocReaderChild.h"
#include "local/CPDFReaderChild.h"
#include "local/CReaderKind.h"
#include "local/CSkimReaderChild.h"
#include "media/CImageReaderChild.h"
#include "media/CMediaReaderChild.h"

void installReaderKinds() {
    // A new kind of viewer is one line here, in its place in the order (the
    // first kind that takes a file shows it), and its own files.
    CReaderKind::install(CPDFReaderChild::readerKind());
    CReaderKind::install(CSkimReaderChild::documentKind());
    CReaderKind::install(CDocReaderChild::textKind());
    CReaderKind::install(CDocReaderChild::webKind());
    CReaderKind::install(CMediaReaderChild::videoKind());
    CReaderKind::install(CMediaReaderChild::audioKind());
    CReaderKind::install(CImageReaderChild::readerKind());
    CReaderKind::install(CSkimReaderChild::preparedPictureKind());
    CReaderKind::install(CSkimReaderChild::otherDocumentKind());
}
