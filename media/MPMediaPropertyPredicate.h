/*
 * Pairs an id value with the name of the property it is meant for; it does no matching itself and
 * leaves that to the query that holds it.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// A filter of a library query: the items (or playlists) whose id property
// equals the value.
class MPMediaPropertyPredicate {
public:
    static std::shared_ptr<MPMediaPropertyPredicate> predicateWithValueForProperty(uint64_t value,
                                                                                   const std::string& property) {
        return std::make_shared<MPMediaPropertyPredicate>(value, property);
    }
    MPMediaPropertyPredicate(uint64_t value, std::string property) : value_(value), property_(std::move(property)) {}

    uint64_t value() const { return value_; }
    const std::string& property() const { return property_; }
    // Compares contents, not identity, so a filter can be removed with a separately made predicate
    // of the same value and property.
    bool isEqual(const MPMediaPropertyPredicate& other) const {
        return value_ == other.value_ && property_ == other.property_;
    }

private:
    uint64_t value_;
    std::string property_;
};
