#pragma once
#include "connectors/Box/CBoxItem.h"
#include "core/CFileObject.h"

#include <optional>
#include <string>

// One entry of a Box folder: the file record and the service's item.
class CBoxFileObject : public CFileObject {
public:
    // Keyed archive: the base keys, then "kNumberBoxID" (always written; read
    // back as text, also when an older archive holds a number). The item is
    // not archived.
    static constexpr const char* kArchiveClassName = "CBoxFileObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    const std::optional<CBoxItem>& boxObj() const { return boxObj_; }
    void setBoxObj(std::optional<CBoxItem> v) { boxObj_ = std::move(v); }
    const std::optional<std::string>& boxID() const { return boxID_; }
    void setBoxID(std::optional<std::string> v) { boxID_ = std::move(v); }

    // The base comparison, and both Box ids present and equal.
    bool isEqualTo(const CFileObject& other) const override;

private:
    std::optional<CBoxItem> boxObj_;
    std::optional<std::string> boxID_;
};
