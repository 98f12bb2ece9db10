#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/bn.h>

namespace keykit {

using Bytes = std::vector<uint8_t>;

// Reads the SSH wire encoding (big-endian uint32, length-prefixed strings,
// mpints) from a byte buffer; every read answers nothing past the end.
class SSHWireReader {
public:
    explicit SSHWireReader(const Bytes& data) : data_(data) {}

    std::optional<uint32_t> u32();
    std::optional<Bytes> string();
    std::optional<std::string> text();
    // An mpint as a new BIGNUM (negative values are refused).
    BIGNUM* mpint();
    std::optional<Bytes> raw(size_t count);

    size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }

private:
    const Bytes& data_;
    size_t pos_ = 0;
};

// Writes the SSH wire encoding.
class SSHWireWriter {
public:
    void u32(uint32_t v);
    void string(const Bytes& v);
    void string(std::string_view v);
    void raw(const Bytes& v);
    void raw(const uint8_t* p, size_t n);

    const Bytes& bytes() const { return data_; }
    Bytes& bytes() { return data_; }

private:
    Bytes data_;
};

// Base64 as key files use it: decode ignores line breaks and spaces and
// refuses any other stray character; encode can wrap at a column.
std::optional<Bytes> base64Decode(std::string_view text);
std::string base64Encode(const Bytes& data, size_t lineWidth = 0);

}  // namespace keykit
