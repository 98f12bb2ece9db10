#pragma once
#include "core/CCustomList.h"

// A first-in first-out queue over CCustomList: taken in at the tail, given
// out at the head (index 0).
template <class T>
class CCustomQueue {
public:
    void pullInData(std::shared_ptr<T> data) { linkedList_.addCustomData(std::move(data)); }
    std::shared_ptr<T> pushOutData() {
        auto data = linkedList_.nodeDataAtIndex(0);
        if (data) linkedList_.deleteAtIndex(0);
        return data;
    }
    bool insertDataAtIndex(std::shared_ptr<T> data, int64_t index) {
        return linkedList_.insertCustomDataAtIndex(std::move(data), index);
    }
    std::shared_ptr<T> elementDataAtIndex(int64_t index) const { return linkedList_.nodeDataAtIndex(index); }
    std::shared_ptr<T> topElementData() const { return linkedList_.nodeDataAtIndex(0); }
    std::shared_ptr<T> bottomElementData() const { return linkedList_.nodeDataAtIndex(linkedList_.lengthList() - 1); }
    int64_t lengthQueue() const { return linkedList_.lengthList(); }
    bool isEmpty() const { return linkedList_.lengthList() == 0; }
    void clearupQueue() { linkedList_.removeAllNode(); }

    CCustomList<T>& linkedList() { return linkedList_; }
    const CCustomList<T>& linkedList() const { return linkedList_; }

private:
    CCustomList<T> linkedList_;
};
