#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"
#include "shell/CToolBarItemConfig.h"

class CToolBarItem;

// Told of a completed tap on a toolbar item; the screen reads the item's tag.
class CToolBarItemDelegate {
public:
    virtual ~CToolBarItemDelegate() = default;
    virtual void didItemClicked(CToolBarItem&) {}
};

// One button of a toolbar: a picture and a caption whose look depends on the
// state (normal, pressed, disabled) and on which of its looks is current. A
// completed tap steps to the next look (wrapping) and is reported to the
// delegate, which then already sees the new index.
//
// Styles: 1 icon above a small caption; 2 a 145-point picture behind a
// 17-point caption; 3 the same at 280 points, caption on top. Other values
// make an item without parts.
class CToolBarItem : public platform::UIView {
public:
    static std::shared_ptr<CToolBarItem> initWithFrameWithStyle(const platform::Rect& frame, int64_t style);
    // Use initWithFrameWithStyle: the button's targets need the shared item.
    CToolBarItem(const platform::Rect& frame, int64_t style);

    std::shared_ptr<CToolBarItemConfig> addToolItemConfig();
    void itemEnable(bool enable);
    // Makes that look current and shows it; an index past the looks changes nothing.
    void changeConfigByIndex(uint64_t index);
    uint64_t nextConfigIndex();
    uint64_t currentConfigIndex() const { return currentConfig_; }

    // Button targets.
    void itemButtonTouchDown(platform::UIControl& sender);
    void itemButtonUpInSide(platform::UIControl& sender);
    void itemButtonUpOutSide(platform::UIControl& sender);

    void layoutSubviews() override;

    bool isEnable() const { return isEnable_; }
    bool isClicking() const { return isClicking_; }
    uint64_t itemTag() const { return itemTag_; }
    void setItemTag(uint64_t tag) { itemTag_ = tag; }
    std::shared_ptr<CToolBarItemDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CToolBarItemDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::shared_ptr<CToolBarItemConfig>>& configArray() const { return configArray_; }
    std::shared_ptr<platform::UILabel> itemLabel() const { return itemLabel_; }
    std::shared_ptr<platform::UIImageView> itemImageView() const { return itemImageView_; }
    std::shared_ptr<platform::UIButton> itemButton() const { return itemButton_; }
    int64_t style() const { return style_; }

private:
    void makeParts();

    bool isEnable_ = true;
    bool isClicking_ = false;
    uint64_t itemTag_ = 0;
    std::weak_ptr<CToolBarItemDelegate> delegate_;
    std::vector<std::shared_ptr<CToolBarItemConfig>> configArray_;
    std::shared_ptr<platform::UILabel> itemLabel_;
    std::shared_ptr<platform::UIImageView> itemImageView_;
    std::shared_ptr<platform::UIButton> itemButton_;
    uint64_t currentConfig_ = 0;
    int64_t style_ = 1;
};
