/*
 * Builds the key row and keeps its mark button in step with the key's record. The interface file's
 * builder makes the label and button and wires the tap; setCell then binds a record, and a tap
 * flips that record's mark bit. The mark lives in the shared record and not in the row, so the
 * screen can collect the marked keys and a reused row shows the state of its new key.
 */
#include "shell/CKeyManagementCellTableViewCell.h"

#include "core/CFileObject.h"
#include "platform/ui/ViewInterfaceFile.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"

using namespace platform;

namespace {
constexpr const char* kInterfaceFile = "CKeyManagementCellTableViewCell";
}

CKeyManagementCellTableViewCell::CKeyManagementCellTableViewCell()
    : UITableViewCell(UITableViewCellStyle::Default, kReuseIdentifier) {}

void CKeyManagementCellTableViewCell::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] {
        auto cell = std::make_shared<CKeyManagementCellTableViewCell>();
        cell->setFrame(Rect(0, 0, 320, 44));
        auto button = std::make_shared<UIButton>(Rect(8, 7, 30, 30));
        button->setImageForState(UIImage::imageNamed("key_unselected"), UIControlStateNormal);
        button->setImageForState(UIImage::imageNamed("key_selected"), UIControlStateSelected);
        auto label = std::make_shared<UILabel>(Rect(46, 7, 266, 30));
        cell->contentView()->addSubview(button);
        cell->contentView()->addSubview(label);
        // The row holds both views weakly; the content view they were added to keeps them alive.
        cell->btnSelect_ = button;
        cell->lblFileName_ = label;
        button->addTarget(cell, &CKeyManagementCellTableViewCell::selectButtonTouched, UIControlEventTouchUpInside);
        return cell;
    });
}

std::shared_ptr<CKeyManagementCellTableViewCell> CKeyManagementCellTableViewCell::loadFromInterfaceFile() {
    registerInterfaceFile();
    return InterfaceFile::firstObjectOfClass<CKeyManagementCellTableViewCell>(kInterfaceFile);
}

// A null record is allowed: it blanks the name, clears the selected state and leaves taps without
// effect.
void CKeyManagementCellTableViewCell::setCell(const std::shared_ptr<CFileObject>& fileObject) {
    fileObject_ = fileObject;
    if (auto label = lblFileName()) label->setText(fileObject ? fileObject->stringFileName().value_or("") : "");
    if (auto button = btnSelect()) button->setSelected(fileObject && fileObject->checkFileFlag(kMarkFlag));
}

void CKeyManagementCellTableViewCell::selectButtonTouched(UIControl&) {
    if (!fileObject_) return;
    // Read before the flip, because the button must end up showing the opposite: with bit 128 set,
    // the flag is removed and the button becomes unselected.
    const bool marked = fileObject_->checkFileFlag(kMarkFlag);
    if (marked) fileObject_->removeFileFlag(kMarkFlag);
    else fileObject_->addFileFlag(kMarkFlag);
    if (auto button = btnSelect()) button->setSelected(!marked);
}
