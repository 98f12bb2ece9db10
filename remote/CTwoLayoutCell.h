#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UITableViewCell.h"
#include "shell/CScrollLabel.h"

// A list row with a browsing and an edit layout, switched with a short
// animation as its table enters or leaves editing; a tap on one of its
// sideways-scrollable labels selects the row, and its mark shows in the
// screen text as "marked".
class CTwoLayoutCell : public platform::UITableViewCell, public CScrollLabelDelegate {
public:
    static constexpr double kLayoutAnimation = 0.3;

    using platform::UITableViewCell::UITableViewCell;

    // Place the parts for browsing, or for edit mode.
    virtual void defaultLayout() = 0;
    virtual void editLayout() = 0;
    // Entering edit mode animates to the edit layout, leaving it back; other
    // states (a delete confirmation) leave the layout as it is.
    void didTransitionToState(uint64_t state) override;
    // A tap on a label selects the row through its table's delegate.
    void scroolLabelTaped(CScrollLabel& label) override;

protected:
    // The mark's image; its "cell_selected" picture means the row is marked.
    virtual std::shared_ptr<platform::UIImageView> markImage() const = 0;
    void describeRowStates(std::vector<std::string>& states) const override;
};
