#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UIView.h"

class CSongMediaItem;

// A row of the song list, from the interface file "CSongListCell": the
// empty-list text, or a song with its artwork and play mark, title, artist,
// play position and duration, and the selection mark of selection mode. Its
// three looks (normal, playing, select) move the labels and show or hide the
// parts, animated when asked.
class CSongListCell : public platform::UITableViewCell {
public:
    static constexpr const char* kInterfaceFile = "CSongListCell";
    static constexpr double kNormalLabelX = 78, kPlayingLabelX = 94, kSelectLabelX = 50;
    static constexpr double kNormalIndicatorX = 34, kPlayingIndicatorX = 50;
    static constexpr double kNormalDuration = 0.4f, kPlayingDuration = 0.5, kSelectDuration = 0.4f;

    explicit CSongListCell(const std::string& reuseIdentifier = {});
    static void registerInterfaceFile();
    static std::shared_ptr<CSongListCell> loadFromInterfaceFile();

    int64_t index() const { return index_; }
    void setIndex(int64_t index) { index_ = index; }

    void withNoDataMode();
    void withDataMode();
    void withNormalMode(bool animated);
    void withPlayingMode(bool animated);
    void withSelectMode(bool animated);
    // Shows the song in the look of its state: the select look with its mark
    // (marked, and touchable, only for a song with a file), the playing look
    // with its play position, or the normal look with its play mark; the
    // artwork, or the music picture without one, outside the select look.
    void showSong(const CSongMediaItem& song, bool selectMode, bool animated,
                  const std::shared_ptr<platform::UIImage>& artwork);

    std::shared_ptr<platform::UILabel> noDataLabel() const { return noDataLabel_.lock(); }
    std::shared_ptr<platform::UIView> songDataView() const { return songDataView_.lock(); }
    std::shared_ptr<platform::UIView> songPlayableView() const { return songPlayableView_.lock(); }
    std::shared_ptr<platform::UIView> songIconView() const { return songIconView_.lock(); }
    std::shared_ptr<platform::UIImageView> songIconImgView() const { return songIconImgView_.lock(); }
    std::shared_ptr<platform::UIImageView> songIconPlayIndicatorImgView() const {
        return songIconPlayIndicatorImgView_.lock();
    }
    std::shared_ptr<platform::UIView> songIconBigIndicatorView() const { return songIconBigIndicatorView_.lock(); }
    std::shared_ptr<platform::UIView> cellClickView() const { return cellClickView_.lock(); }
    std::shared_ptr<platform::UIImageView> cellClickIconImgView() const { return cellClickIconImgView_.lock(); }
    std::shared_ptr<platform::UIButton> cellClickBtn() const { return cellClickBtn_.lock(); }
    std::shared_ptr<platform::UILabel> songTitleLabel() const { return songTitleLabel_.lock(); }
    std::shared_ptr<platform::UILabel> songDetailLabel() const { return songDetailLabel_.lock(); }
    std::shared_ptr<platform::UILabel> songTimeLabel() const { return songTimeLabel_.lock(); }
    std::shared_ptr<platform::UILabel> songTotalTimeLabel() const { return songTotalTimeLabel_.lock(); }

protected:
    // Select mode: the button over the selection mark, and "marked" while
    // the mark shows the selected picture.
    std::shared_ptr<platform::UIControl> markControl() const override { return cellClickBtn(); }
    void describeRowStates(std::vector<std::string>& states) const override;

private:
    // Moves the title and detail labels (and the big indicator, when given)
    // to x, keeping the rest of their frames.
    void placeLabels(double x) const;
    void placeIndicator(double x) const;
    void playableLook(bool playing, bool animated);

    int64_t index_ = 0;
    std::weak_ptr<platform::UILabel> noDataLabel_;
    std::weak_ptr<platform::UIView> songDataView_;
    std::weak_ptr<platform::UIView> songPlayableView_;
    std::weak_ptr<platform::UIView> songIconView_;
    std::weak_ptr<platform::UIImageView> songIconImgView_;
    std::weak_ptr<platform::UIImageView> songIconPlayIndicatorImgView_;
    std::weak_ptr<platform::UIView> songIconBigIndicatorView_;
    std::weak_ptr<platform::UIView> cellClickView_;
    std::weak_ptr<platform::UIImageView> cellClickIconImgView_;
    std::weak_ptr<platform::UIButton> cellClickBtn_;
    std::weak_ptr<platform::UILabel> songTitleLabel_;
    std::weak_ptr<platform::UILabel> songDetailLabel_;
    std::weak_ptr<platform::UILabel> songTimeLabel_;
    std::weak_ptr<platform::UILabel> songTotalTimeLabel_;
};
