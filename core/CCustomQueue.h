#pragma once
#include "core/CCustomListFront.h"

// A first-in first-out queue over CCustomList: taken in at the tail, given
// out at the head (index 0).
template <class T>
class CCustomQueue : public CCustomListFront<T> {
public:
    void pullInData(std::shared_ptr<T> data) { this->linkedList_.addCustomData(std::move(data)); }
    std::shared_ptr<T> pushOutData() { return this->takeHead(); }
    int64_t lengthQueue() const { return this->linkedList_.lengthList(); }
    void clearupQueue() { this->linkedList_.removeAllNode(); }
};
