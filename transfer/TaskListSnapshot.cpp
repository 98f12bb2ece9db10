#include "transfer/TaskListSnapshot.h"

TaskListSnapshot::~TaskListSnapshot() {
    delete current_.exchange(nullptr);
    for (Lists* retired : retired_) delete retired;
}

void TaskListSnapshot::publish(Lists lists) {
    Lists* old = current_.exchange(new Lists(std::move(lists)));
    // A reader announces itself before it loads the copy, so a count of 0
    // here means nobody can be holding the old one (or any retired one).
    if (readers_.load() == 0) {
        delete old;
        for (Lists* retired : retired_) delete retired;
        retired_.clear();
    } else if (old) {
        retired_.push_back(old);
    }
}

void TaskListSnapshot::read(const std::function<void(const Lists&)>& body) const {
    readers_.fetch_add(1);
    if (const Lists* lists = current_.load()) body(*lists);
    readers_.fetch_sub(1);
}
