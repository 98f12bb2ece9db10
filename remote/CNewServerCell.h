#pragma once
#include <memory>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISegmentedControl.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITextField.h"

// The rows of the server editor's form. They are outlet holders of one
// interface file, "CNewServerCell", which holds one row of each class in the
// order below; the editor fills and wires them. Their parts sit in the row's
// content view, so a part's superview's superview is its row.
class CNewServerCell {
public:
    static constexpr const char* kInterfaceFile = "CNewServerCell";
    // Registers the builder of "CNewServerCell" (once).
    static void registerInterfaceFile();
};

// The server-type row: a button, a picture and a label per type.
class CNewServerSwitchCell : public platform::UITableViewCell {
public:
    CNewServerSwitchCell();
    // Enables or disables the three type buttons.
    void setEditEnable(bool enable);

    std::shared_ptr<platform::UIButton> ftpButton, ftpsButton, sftpButton;
    std::shared_ptr<platform::UIImageView> ftpImageView, ftpsImageView, sftpImageView;
    std::shared_ptr<platform::UILabel> ftpLabel, ftpsLabel, sftpLabel;
};

// A text row: background, icon, the field and its validity icon.
class CNewServerFieldCell : public platform::UITableViewCell {
public:
    explicit CNewServerFieldCell(double fieldWidth);

    std::shared_ptr<platform::UIImageView> backgroundImageView;
    std::shared_ptr<platform::UIImageView> iconImageView;
    std::shared_ptr<platform::UITextField> fieldTextField;
    std::shared_ptr<platform::UIImageView> infoImageView;
    std::shared_ptr<platform::UIButton> infoButton;
};

// Name, host, path, user name and password rows.
class CNewServerLongCell : public CNewServerFieldCell {
public:
    CNewServerLongCell() : CNewServerFieldCell(230) {}
};

// The port row.
class CNewServerShortCell : public CNewServerFieldCell {
public:
    CNewServerShortCell() : CNewServerFieldCell(110) {}
};

// The SFTP log-in choice row; the editor makes its two-segment control.
class CNewServerLoginSelectCell : public platform::UITableViewCell {
public:
    CNewServerLoginSelectCell();

    std::shared_ptr<platform::UISegmentedControl> loginSegment;
    std::shared_ptr<platform::UILabel> loginTitleLabel;
};

// The SFTP key-file row.
class CNewServerKeyFileCell : public platform::UITableViewCell {
public:
    CNewServerKeyFileCell();

    std::shared_ptr<platform::UIButton> checkButton;
    std::shared_ptr<platform::UIImageView> checkImageView;
    std::shared_ptr<platform::UILabel> keyLabel;
    std::shared_ptr<platform::UIImageView> infoImageView;
    std::shared_ptr<platform::UIButton> infoButton;
};

// The Save row.
class CNewServerButtonCell : public platform::UITableViewCell {
public:
    CNewServerButtonCell();

    std::shared_ptr<platform::UIButton> connectButton;
    std::shared_ptr<platform::UILabel> connectLabel;
};
