/*
 * Writes a name and folder to a keyed archive and reads them back, so that the folder follows the
 * container when its root changes.
 */
#include "core/CNamedEntry.h"

#include "core/CPathManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

void CNamedEntry::encodeNameAndFolder(platform::KeyedArchiver& coder) const {
    coder.encodeString("kStringFileName", stringFileName_);
    if (stringFilePath_ && !stringFilePath_->empty())
        coder.encodeString("kStringFilePath", CPathManager::sharedPathManager().removeAbsolutePrefixForPath(*stringFilePath_));
}

void CNamedEntry::decodeNameAndFolder(const platform::KeyedUnarchiver& coder) {
    stringFileName_ = coder.decodeString("kStringFileName");
    // "Documents/a" gets the current root in front; an absolute folder stays as it is.
    stringFilePath_ = CPathManager::sharedPathManager().addAbsolutePrefixForPath(coder.decodeString("kStringFilePath"));
}
