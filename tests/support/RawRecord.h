#pragma once
#include "platform/services/KeyedArchiver.h"

#include <functional>
#include <string>
#include <utility>

namespace quilltest {

// Writes an archive under a chosen class name with only the keys the caller
// gives, as an older release or a crafted file would.
class RawRecord : public platform::Archivable {
public:
    RawRecord(std::string className, std::function<void(platform::KeyedArchiver&)> write)
        : className_(std::move(className)), write_(std::move(write)) {}
    std::string archiveClassName() const override { return className_; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override { write_(coder); }
    void initWithCoder(const platform::KeyedUnarchiver&) override {}

private:
    std::string className_;
    std::function<void(platform::KeyedArchiver&)> write_;
};

}  // namespace quilltest
