/*
 * Turns SSH wire data into values and back, and base64 text into bytes and back. The reader moves
 * one position forward through a buffer it only refers to, so that buffer must outlive the reader.
 * Its longer reads build on u32() and raw(), where the bounds are checked; the writer's strings
 * likewise put a u32 length before the raw bytes.
 */
#include "Common/ImportExportKey/SSHWire.h"

#include "platform/services/TextUtils.h"

namespace keykit {

std::optional<uint32_t> SSHWireReader::u32() {
    if (remaining() < 4) return std::nullopt;
    uint32_t v = (uint32_t(data_[pos_]) << 24) | (uint32_t(data_[pos_ + 1]) << 16) |
                 (uint32_t(data_[pos_ + 2]) << 8) | uint32_t(data_[pos_ + 3]);
    pos_ += 4;
    return v;
}

std::optional<Bytes> SSHWireReader::raw(size_t count) {
    // Checked before the copy, so a claimed length of 0xFFFFFFFF in a short buffer allocates
    // nothing.
    if (remaining() < count) return std::nullopt;
    Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
              data_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
    pos_ += count;
    return out;
}

std::optional<Bytes> SSHWireReader::string() {
    auto length = u32();
    if (!length) return std::nullopt;
    return raw(*length);
}

std::optional<std::string> SSHWireReader::text() {
    auto bytes = string();
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

BIGNUM* SSHWireReader::mpint() {
    auto bytes = string();
    if (!bytes) return nullptr;
    // The top bit of the first byte is the sign: 80 is refused as negative, while 00 80 reads as
    // 128. An empty string is zero.
    if (!bytes->empty() && ((*bytes)[0] & 0x80)) return nullptr;
    return BN_bin2bn(bytes->data(), static_cast<int>(bytes->size()), nullptr);
}

void SSHWireWriter::u32(uint32_t v) {
    data_.push_back(static_cast<uint8_t>(v >> 24));
    data_.push_back(static_cast<uint8_t>(v >> 16));
    data_.push_back(static_cast<uint8_t>(v >> 8));
    data_.push_back(static_cast<uint8_t>(v));
}

void SSHWireWriter::string(const Bytes& v) {
    u32(static_cast<uint32_t>(v.size()));
    raw(v);
}

void SSHWireWriter::string(std::string_view v) {
    u32(static_cast<uint32_t>(v.size()));
    raw(reinterpret_cast<const uint8_t*>(v.data()), v.size());
}

void SSHWireWriter::raw(const Bytes& v) { data_.insert(data_.end(), v.begin(), v.end()); }

void SSHWireWriter::raw(const uint8_t* p, size_t n) { data_.insert(data_.end(), p, p + n); }

std::optional<Bytes> base64Decode(std::string_view text) {
    Bytes out;
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    int padding = 0;
    size_t symbols = 0;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        int v = platform::TextUtils::base64Value(static_cast<unsigned char>(c));
        if (v < 0 || padding > 0) return std::nullopt;  // stray character or data after padding
        // Old bits run off the top of acc; only the lowest, still pending ones matter. For TWE=, T
        // and W give 19 * 64 + 22 = 1238, and 1238 >> 4 is 77 (M); E then completes 97 (a).
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    // Padding counts as symbols, so TWE without its = is refused, while empty text decodes to no
    // bytes.
    if (padding > 2 || symbols % 4 != 0) return std::nullopt;
    return out;
}

std::string base64Encode(const Bytes& data, size_t lineWidth) {
    return platform::TextUtils::base64Encode(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), lineWidth);
}

}  // namespace keykit
