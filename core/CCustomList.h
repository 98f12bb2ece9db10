#pragma once
#include <cstdint>
#include <memory>

// A node of CCustomList: owns its entry and the following node; the link back
// to the preceding node does not own it.
template <class T>
class CCustomNode {
public:
    CCustomNode() = default;
    static std::shared_ptr<CCustomNode> initNodeWithCustomDataPreviousNodeNextNode(
        std::shared_ptr<T> data, const std::shared_ptr<CCustomNode>& previous,
        std::shared_ptr<CCustomNode> next) {
        auto node = std::make_shared<CCustomNode>();
        node->customData_ = std::move(data);
        node->previousNode_ = previous;
        node->nextNode_ = std::move(next);
        return node;
    }

    const std::shared_ptr<T>& customData() const { return customData_; }
    void setCustomData(std::shared_ptr<T> v) { customData_ = std::move(v); }
    const std::shared_ptr<CCustomNode>& nextNode() const { return nextNode_; }
    void setNextNode(std::shared_ptr<CCustomNode> v) { nextNode_ = std::move(v); }
    std::shared_ptr<CCustomNode> previousNode() const { return previousNode_.lock(); }
    void setPreviousNode(const std::shared_ptr<CCustomNode>& v) { previousNode_ = v; }

private:
    std::shared_ptr<T> customData_;
    std::shared_ptr<CCustomNode> nextNode_;
    std::weak_ptr<CCustomNode> previousNode_;
};

// A doubly linked list of object references, counted from 0 at the head.
// The list owns its nodes through the head and the forward links. It takes no
// lock: each owner uses it from one thread.
template <class T>
class CCustomList {
public:
    using Node = CCustomNode<T>;

    CCustomList() = default;
    CCustomList(const CCustomList&) = delete;
    CCustomList& operator=(const CCustomList&) = delete;
    // Unlinks the nodes one by one, so a long list never releases its chain of
    // forward links recursively.
    ~CCustomList() { removeAllNode(); }

    // The entry at the index, walking from the head; empty outside 0..length-1.
    std::shared_ptr<T> nodeDataAtIndex(int64_t index) const {
        auto node = nodeAt(index);
        return node ? node->customData() : nullptr;
    }

    // Appends at the tail; false and no change for an empty entry.
    bool addCustomData(std::shared_ptr<T> data) {
        if (!data) return false;
        auto node = Node::initNodeWithCustomDataPreviousNodeNextNode(std::move(data), tailList_, nullptr);
        if (!headList_) {
            headList_ = node;
        } else {
            tailList_->setNextNode(node);
        }
        tailList_ = node;
        ++lengthList_;
        return true;
    }

    // Index 0 or less: new head; 1..length-1: before the entry at that index;
    // anything larger: appended. False and no change for an empty entry.
    bool insertCustomDataAtIndex(std::shared_ptr<T> data, int64_t index) {
        if (!data) return false;
        if (index <= 0) {
            auto node = Node::initNodeWithCustomDataPreviousNodeNextNode(std::move(data), nullptr, headList_);
            if (headList_) headList_->setPreviousNode(node);
            headList_ = node;
            if (!tailList_) tailList_ = node;
            ++lengthList_;
            return true;
        }
        if (index >= lengthList_) return addCustomData(std::move(data));
        auto before = nodeAt(index - 1);
        auto after = before->nextNode();
        auto node = Node::initNodeWithCustomDataPreviousNodeNextNode(std::move(data), before, after);
        before->setNextNode(node);
        after->setPreviousNode(node);
        ++lengthList_;
        return true;
    }

    // Removes the entry at the index; false and no change outside 0..length-1.
    bool deleteAtIndex(int64_t index) {
        if (index < 0 || index >= lengthList_) return false;
        if (lengthList_ == 1) {
            headList_.reset();
            tailList_.reset();
        } else if (index == 0) {
            auto next = headList_->nextNode();
            headList_->setNextNode(nullptr);
            next->setPreviousNode(nullptr);
            headList_ = std::move(next);
        } else if (index == lengthList_ - 1) {
            auto previous = tailList_->previousNode();
            previous->setNextNode(nullptr);
            tailList_ = std::move(previous);
        } else {
            auto before = nodeAt(index - 1);
            auto removed = before->nextNode();
            auto after = removed->nextNode();
            removed->setNextNode(nullptr);
            after->setPreviousNode(before);
            before->setNextNode(std::move(after));
        }
        --lengthList_;
        return true;
    }

    // Empties the list, releasing nodes iteratively.
    bool removeAllNode() {
        auto node = std::move(headList_);
        tailList_.reset();
        while (node) {
            auto next = node->nextNode();
            node->setNextNode(nullptr);
            node = std::move(next);
        }
        lengthList_ = 0;
        return true;
    }

    const std::shared_ptr<Node>& headList() const { return headList_; }
    void setHeadList(std::shared_ptr<Node> v) { headList_ = std::move(v); }
    const std::shared_ptr<Node>& tailList() const { return tailList_; }
    void setTailList(std::shared_ptr<Node> v) { tailList_ = std::move(v); }
    int64_t lengthList() const { return lengthList_; }
    void setLengthList(int64_t v) { lengthList_ = v; }

private:
    std::shared_ptr<Node> nodeAt(int64_t index) const {
        if (index < 0 || index >= lengthList_) return nullptr;
        auto node = headList_;
        for (int64_t i = 0; i < index && node; ++i) node = node->nextNode();
        return node;
    }

    std::shared_ptr<Node> headList_;
    std::shared_ptr<Node> tailList_;
    int64_t lengthList_ = 0;
};
