#pragma once
#include <optional>
#include <string>

namespace platform {
class KeyedArchiver;
class KeyedUnarchiver;
}

// The name and folder of an entry — a listed file or folder, a finished
// transfer — and how a keyed archive keeps them: "kStringFileName", and
// "kStringFilePath" stored relative to the container and written only when
// not empty. Absent keys read back as nothing.
class CNamedEntry {
public:
    const std::optional<std::string>& stringFileName() const { return stringFileName_; }
    void setStringFileName(std::optional<std::string> v) { stringFileName_ = std::move(v); }
    const std::optional<std::string>& stringFilePath() const { return stringFilePath_; }
    void setStringFilePath(std::optional<std::string> v) { stringFilePath_ = std::move(v); }

protected:
    CNamedEntry() = default;
    ~CNamedEntry() = default;
    void encodeNameAndFolder(platform::KeyedArchiver& coder) const;
    void decodeNameAndFolder(const platform::KeyedUnarchiver& coder);

private:
    std::optional<std::string> stringFileName_;
    std::optional<std::string> stringFilePath_;
};
