#pragma once
#include "core/CCustomList.h"

// A stack over CCustomList whose top is the head (index 0).
template <class T>
class CCustomStack {
public:
    void pushData(std::shared_ptr<T> data) { linkedList_.insertCustomDataAtIndex(std::move(data), 0); }
    std::shared_ptr<T> popData() {
        auto data = linkedList_.nodeDataAtIndex(0);
        if (data) linkedList_.deleteAtIndex(0);
        return data;
    }
    bool insertDataAtIndex(std::shared_ptr<T> data, int64_t index) {
        return linkedList_.insertCustomDataAtIndex(std::move(data), index);
    }
    bool deleteDataAtIndex(int64_t index) { return linkedList_.deleteAtIndex(index); }
    std::shared_ptr<T> elementDataAtIndex(int64_t index) const { return linkedList_.nodeDataAtIndex(index); }
    std::shared_ptr<T> topElementData() const { return linkedList_.nodeDataAtIndex(0); }
    std::shared_ptr<T> bottomElementData() const { return linkedList_.nodeDataAtIndex(linkedList_.lengthList() - 1); }
    int64_t lengthStack() const { return linkedList_.lengthList(); }
    bool isEmpty() const { return linkedList_.lengthList() == 0; }
    bool emptyStack() { return linkedList_.removeAllNode(); }

    CCustomList<T>& linkedList() { return linkedList_; }
    const CCustomList<T>& linkedList() const { return linkedList_; }

private:
    CCustomList<T> linkedList_;
};
