/*
 * Drives a doubly linked list of shared strings, then a queue and a stack that also offer access
 * by index, through their public calls. The list tests compare the order read by contents() with
 * an expected sequence, so a damaged link shows up along with a wrong order. Indexes count from 0
 * at the head. Entries are handed over as shared pointers, which lets the tests watch through
 * reference counts when a container lets go of them.
 */
#include "core/CCustomList.h"
#include "core/CCustomQueue.h"
#include "core/CCustomStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Text = std::shared_ptr<std::string>;
Text T(const char* s) { return std::make_shared<std::string>(s); }

// The entries head to tail, after checking every link invariant of the list.
std::vector<std::string> contents(const CCustomList<std::string>& list) {
    // The checks below are EXPECT and not ASSERT, because a fatal gtest assertion can only be used
    // in a function returning void.
    std::vector<std::string> forward;
    auto node = list.headList();
    // Starts null, so the head must have a null back link. After the loop it is the last node
    // reached, or still null for an empty list, and must equal the tail.
    std::shared_ptr<CCustomNode<std::string>> previous;
    while (node) {
        EXPECT_EQ(node->previousNode(), previous) << "back link broken at " << forward.size();
        forward.push_back(*node->customData());
        previous = node;
        node = node->nextNode();
    }
    EXPECT_EQ(previous, list.tailList());
    EXPECT_EQ(static_cast<int64_t>(forward.size()), list.lengthList());
    std::vector<std::string> backward;
    // The second walk goes tail to head and inserts at the front, so both vectors end in head
    // order. That is quadratic and suits short lists only.
    for (auto n = list.tailList(); n; n = n->previousNode()) backward.insert(backward.begin(), *n->customData());
    EXPECT_EQ(forward, backward);
    return forward;
}

using V = std::vector<std::string>;

TEST(CCustomList, InsertAtHeadMiddleAndPastEnd) {
    CCustomList<std::string> list;
    ASSERT_TRUE(list.addCustomData(T("A")));
    ASSERT_TRUE(list.addCustomData(T("B")));
    ASSERT_TRUE(list.insertCustomDataAtIndex(T("X"), 0));
    // The parentheses around the braces are needed: without them the preprocessor would split the
    // macro arguments at the commas.
    EXPECT_EQ(contents(list), (V{"X", "A", "B"}));
    EXPECT_EQ(*list.tailList()->customData(), "B");
    list.addCustomData(T("Y"));
    EXPECT_EQ(contents(list), (V{"X", "A", "B", "Y"}));
    list.insertCustomDataAtIndex(T("N"), -5);   // below 0 counts as head
    list.insertCustomDataAtIndex(T("Z"), 99);   // past the end appends
    // The list is now N X A B Y Z, so index 5 is Z and M must land between Y and Z.
    list.insertCustomDataAtIndex(T("M"), 5);    // before the last entry
    EXPECT_EQ(contents(list), (V{"N", "X", "A", "B", "Y", "M", "Z"}));
}

TEST(CCustomList, InsertIntoEmptyListMakesHeadAndTail) {
    // With no entries, an index below, at or past the end must give the same single node.
    for (int64_t index : {-1, 0, 1, 7}) {
        CCustomList<std::string> list;
        ASSERT_TRUE(list.insertCustomDataAtIndex(T("A"), index));
        EXPECT_EQ(contents(list), V{"A"}) << index;
        EXPECT_EQ(list.headList(), list.tailList());
    }
}

TEST(CCustomList, DeleteEveryPosition) {
    struct Case { V start; int64_t index; bool ok; V after; };
    // Unlike insertion, deletion does not clamp: -1 and an index equal to the length are refused
    // and leave the list as it was. The first row removes the tail, so the tail must step back to
    // X.
    const Case cases[] = {
        {{"A", "X", "B"}, 2, true, {"A", "X"}},
        {{"A", "X"}, 1, true, {"A"}},
        {{"A", "X", "B"}, 0, true, {"X", "B"}},
        {{"A", "X", "B"}, 1, true, {"A", "B"}},
        {{"A"}, 0, true, {}},
        {{"A", "B"}, 2, false, {"A", "B"}},
        {{"A", "B"}, -1, false, {"A", "B"}},
        {{}, 0, false, {}},
    };
    for (const auto& c : cases) {
        CCustomList<std::string> list;
        for (const auto& s : c.start) list.addCustomData(std::make_shared<std::string>(s));
        EXPECT_EQ(list.deleteAtIndex(c.index), c.ok) << c.index;
        EXPECT_EQ(contents(list), c.after) << c.index;
    }
}

TEST(CCustomList, LookupOutsideRangeAndEmptyEntries) {
    CCustomList<std::string> list;
    list.addCustomData(T("A"));
    list.addCustomData(T("B"));
    EXPECT_EQ(list.nodeDataAtIndex(2), nullptr);
    EXPECT_EQ(list.nodeDataAtIndex(-1), nullptr);
    EXPECT_EQ(*list.nodeDataAtIndex(1), "B");
    // A null entry is refused at every place tried, and the final contents show that no empty node
    // was left behind.
    EXPECT_FALSE(list.addCustomData(nullptr));
    EXPECT_FALSE(list.insertCustomDataAtIndex(nullptr, 0));
    EXPECT_FALSE(list.insertCustomDataAtIndex(nullptr, 1));
    EXPECT_EQ(contents(list), (V{"A", "B"}));
}

TEST(CCustomList, ReleasesEntriesOnDeleteAndClear) {
    CCustomList<std::string> list;
    auto a = T("A");
    auto b = T("B");
    list.addCustomData(a);
    list.addCustomData(b);
    list.deleteAtIndex(0);
    // Only the local variable still owns the string, so the list has dropped both the node and its
    // data.
    EXPECT_EQ(a.use_count(), 1);
    list.removeAllNode();
    EXPECT_EQ(b.use_count(), 1);
    EXPECT_EQ(list.headList(), nullptr);
    EXPECT_EQ(list.tailList(), nullptr);
    EXPECT_EQ(list.lengthList(), 0);
}

TEST(CCustomList, LongListIsDestroyedWithoutDeepRecursion) {
    // Observes the first entry without owning it. The local owner ends with the block, so the
    // pointer expires only if the list's destructor released its share too.
    std::weak_ptr<std::string> first;
    {
        CCustomList<std::string> list;
        auto entry = T("x");
        first = entry;
        list.addCustomData(entry);
        // If releasing one node released the next from inside its destructor, a million nodes
        // would nest a million calls and exhaust the stack.
        for (int i = 0; i < 1'000'000; ++i) list.addCustomData(T("y"));
    }
    EXPECT_TRUE(first.expired());
    CCustomQueue<std::string> queue;
    for (int i = 0; i < 1'000'000; ++i) queue.pullInData(T("q"));
    // Clears explicitly, so this path is tried at the same length as the destructor above.
    queue.clearupQueue();
    EXPECT_TRUE(queue.isEmpty());
}

TEST(CCustomQueue, FirstInFirstOut) {
    CCustomQueue<std::string> queue;
    EXPECT_EQ(queue.pushOutData(), nullptr);
    EXPECT_EQ(queue.lengthQueue(), 0);
    EXPECT_EQ(queue.bottomElementData(), nullptr);
    queue.pullInData(T("A"));
    queue.pullInData(T("B"));
    // The null is dropped: B is still the bottom element afterwards.
    queue.pullInData(nullptr);
    EXPECT_EQ(*queue.topElementData(), "A");
    EXPECT_EQ(*queue.bottomElementData(), "B");
    // A B becomes A X B, which is why X leaves before B below.
    EXPECT_TRUE(queue.insertDataAtIndex(T("X"), 1));
    EXPECT_EQ(*queue.elementDataAtIndex(1), "X");
    EXPECT_EQ(*queue.pushOutData(), "A");
    EXPECT_EQ(*queue.pushOutData(), "X");
    EXPECT_EQ(queue.lengthQueue(), 1);
    queue.pullInData(T("C"));
    queue.clearupQueue();
    EXPECT_EQ(queue.lengthQueue(), 0);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.elementDataAtIndex(0), nullptr);
}

TEST(CCustomStack, TopIsTheHead) {
    CCustomStack<std::string> stack;
    EXPECT_EQ(stack.popData(), nullptr);
    EXPECT_EQ(stack.lengthStack(), 0);
    stack.pushData(T("A"));
    stack.pushData(T("B"));
    EXPECT_EQ(*stack.topElementData(), "B");
    EXPECT_EQ(*stack.bottomElementData(), "A");
    // The stack reads B A from the top, so index 1 puts M between them. The valid indexes are then
    // 0 to 2, and deleting at 3 fails.
    EXPECT_TRUE(stack.insertDataAtIndex(T("M"), 1));
    EXPECT_FALSE(stack.deleteDataAtIndex(3));
    EXPECT_EQ(*stack.popData(), "B");
    EXPECT_EQ(*stack.popData(), "M");
    EXPECT_TRUE(stack.deleteDataAtIndex(0));
    EXPECT_TRUE(stack.isEmpty());
    stack.pushData(T("C"));
    // This call is an action and not a question: it returns true with C on the stack and leaves
    // the stack empty.
    EXPECT_TRUE(stack.emptyStack());
    EXPECT_EQ(stack.lengthStack(), 0);
}

}  // namespace
