/*
 * Writes and reads the server fields that several host records share, in two parts so that a
 * record can put keys of its own between them.
 */
#include "transfer/CHostServerFields.h"

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

void CHostServerFields::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeHostAddress(coder);
    encodeAccount(coder);
}

void CHostServerFields::encodeHostAddress(platform::KeyedArchiver& coder) const {
    coder.encodeString("kHostAddress", hostAddress);
}

void CHostServerFields::encodeAccount(platform::KeyedArchiver& coder) const {
    // The port is archived as a signed number and cast back on reading.
    coder.encodeInt64("kHostPort", static_cast<int64_t>(hostPort));
    coder.encodeString("kUserName", userName);
    coder.encodeString("kDefaultLocalPath", defaultLocalPath);
    coder.encodeString("kDefaultRemotePath", defaultRemotePath);
}

void CHostServerFields::initWithCoder(const platform::KeyedUnarchiver& coder) {
    if (auto v = coder.decodeString("kHostAddress")) hostAddress = std::move(v);
    // Each field changes only when its key is present: a record holding port 21 keeps it when the
    // file has no "kHostPort".
    if (auto v = coder.decodeInt64("kHostPort")) hostPort = static_cast<uint64_t>(*v);
    if (auto v = coder.decodeString("kUserName")) userName = std::move(v);
    if (auto v = coder.decodeString("kDefaultLocalPath")) defaultLocalPath = std::move(v);
    if (auto v = coder.decodeString("kDefaultRemotePath")) defaultRemotePath = std::move(v);
}
