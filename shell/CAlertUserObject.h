#pragma once
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

// What a caller registers with an alert: nothing, a short text that names the
// kind of alert ("SpaceNotEnough"), or a record that the alert's button
// handler needs again (a server or file record). Texts compare by content,
// records by identity: the handler gets back the very record it registered.
// A record is read back as the type it was registered as.
class CAlertUserObject {
public:
    CAlertUserObject() = default;
    CAlertUserObject(std::string text) : text_(std::move(text)) {}
    CAlertUserObject(const char* text) : text_(std::string(text ? text : "")) {}
    template <class T>
    CAlertUserObject(std::shared_ptr<T> record) {
        if (record) {
            record_ = std::move(record);
            type_ = &typeid(T);
        }
    }

    bool isEmpty() const { return !text_ && !record_; }
    const std::optional<std::string>& text() const { return text_; }
    template <class T>
    std::shared_ptr<T> record() const {
        return record_ && *type_ == typeid(T) ? std::static_pointer_cast<T>(record_) : nullptr;
    }

    bool operator==(const CAlertUserObject& other) const {
        return text_ == other.text_ && record_ == other.record_;
    }

private:
    std::optional<std::string> text_;
    std::shared_ptr<void> record_;
    const std::type_info* type_ = nullptr;
};
