/*
 * Adds the Box id to the archived base record and makes it part of the comparison.
 */
#include "connectors/Box/CBoxFileObject.h"

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "transfer/CBoxTaskObject.h"

void CBoxFileObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CFileObject::encodeWithCoder(coder);
    coder.encodeString("kNumberBoxID", boxID_);
}

void CBoxFileObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CFileObject::initWithCoder(coder);
    boxID_ = CBoxTaskObject::decodeBoxID(coder, "kNumberBoxID");
    // An item kept from before the decode could disagree with the id just read.
    boxObj_.reset();
}

bool CBoxFileObject::isEqualTo(const CFileObject& other) const {
    if (!CFileObject::isEqualTo(other)) return false;
    auto* box = dynamic_cast<const CBoxFileObject*>(&other);
    // Two records that both lack an id are unequal.
    return box && boxID_ && box->boxID_ && *boxID_ == *box->boxID_;
}
