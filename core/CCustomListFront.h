#pragma once
#include "core/CCustomList.h"

// What the queue and the stack over CCustomList share: both give their items
// out at the head (index 0) and read them by place; they differ in where an
// item is taken in.
template <class T>
class CCustomListFront {
public:
    bool insertDataAtIndex(std::shared_ptr<T> data, int64_t index) {
        return linkedList_.insertCustomDataAtIndex(std::move(data), index);
    }
    std::shared_ptr<T> elementDataAtIndex(int64_t index) const { return linkedList_.nodeDataAtIndex(index); }
    std::shared_ptr<T> topElementData() const { return linkedList_.nodeDataAtIndex(0); }
    std::shared_ptr<T> bottomElementData() const { return linkedList_.nodeDataAtIndex(linkedList_.lengthList() - 1); }
    bool isEmpty() const { return linkedList_.lengthList() == 0; }

    CCustomList<T>& linkedList() { return linkedList_; }
    const CCustomList<T>& linkedList() const { return linkedList_; }

protected:
    // The head item, taken off the list; null when the list is empty.
    std::shared_ptr<T> takeHead() {
        auto data = linkedList_.nodeDataAtIndex(0);
        if (data) linkedList_.deleteAtIndex(0);
        return data;
    }

    CCustomList<T> linkedList_;
};
