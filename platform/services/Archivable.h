#pragma once
#include <string>

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

// The base of every record written to a keyed archive. A class registers
// itself with ArchiveClassRegistry under archiveClassName() so that an
// archive reads back as an object of that class.
class Archivable {
public:
    virtual ~Archivable() = default;
    virtual std::string archiveClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    // Called on a freshly made object (from the registered factory).
    virtual void initWithCoder(const KeyedUnarchiver& coder) = 0;
};

}  // namespace platform
