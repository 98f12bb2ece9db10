/*
 * Pushing and popping both work at index 0 of the shared list, so neither walks the nodes and the
 * newest item leaves first; popping an empty stack gives null.
 */
#pragma once
#include "core/CCustomListFront.h"

// A stack over CCustomList whose top is the head (index 0).
template <class T>
class CCustomStack : public CCustomListFront<T> {
public:
    void pushData(std::shared_ptr<T> data) { this->linkedList_.insertCustomDataAtIndex(std::move(data), 0); }
    std::shared_ptr<T> popData() { return this->takeHead(); }
    bool deleteDataAtIndex(int64_t index) { return this->linkedList_.deleteAtIndex(index); }
    int64_t lengthStack() const { return this->linkedList_.lengthList(); }
    bool emptyStack() { return this->linkedList_.removeAllNode(); }
};
