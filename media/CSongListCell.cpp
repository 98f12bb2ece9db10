/*
 * Builds one table row in code and switches it between an empty-list notice and a song in one of
 * three looks. The constructor lays out two sibling panels, and the members point to their parts
 * weakly, so the view tree owns them. showSong picks the look from the select flag and the song's
 * playing state, then fills in pictures and texts. The look methods reveal the song panel first
 * and then place the labels, directly or by animation. The title label's x position doubles as the
 * record of the current look and decides whether there is anything to animate.
 */
#include "media/CSongListCell.h"

#include "media/CSongMediaItem.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/MainThread.h"
#include "platform/ui/ViewInterfaceFile.h"

using namespace platform;

namespace {
// The centred frames in the constructor depend on this height: the 50-high artwork sits at y 5 and
// the 24-high mark at y 18. A new height needs new y values there.
constexpr double kSongRowHeight = 60.0;
constexpr Color kPlayingTimeColor = Color::rgba(0.301, 0.56, 0.85, 1);

// Changes the x origin and keeps y and size. A null view, as from a weak pointer that has expired,
// is skipped.
void moveX(const std::shared_ptr<UIView>& view, double x) {
    if (!view) return;
    Rect frame = view->frame();
    frame.origin.x = x;
    view->setFrame(frame);
}
}  // namespace

// Frames are laid out for a 320-wide row. The members are weak, so each part must be in the view
// tree before the local that owns it goes away at the end of the constructor.
CSongListCell::CSongListCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, reuseIdentifier) {
    setFrame(Rect(0, 0, 320, kSongRowHeight));
    auto data = std::make_shared<UIView>(Rect(0, 0, 320, kSongRowHeight));
    data->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto playable = std::make_shared<UIView>(Rect(0, 0, 70, kSongRowHeight));
    auto iconView = std::make_shared<UIView>(Rect(10, 5, 50, 50));
    auto icon = std::make_shared<UIImageView>(Rect(0, 0, 50, 50));
    auto mark = std::make_shared<UIImageView>(Rect(15, 15, 20, 20));
    iconView->addSubview(icon);
    iconView->addSubview(mark);
    playable->addSubview(iconView);
    auto big = std::make_shared<UIView>(Rect(kNormalIndicatorX, 20, 40, 20));
    big->setHidden(true);
    // This panel is 50 wide, which is where the labels start in the select look. The mark is
    // centred in it (13 + 24 + 13), and the button covers the whole panel, added last so that it
    // lies in front and gets the touch.
    auto click = std::make_shared<UIView>(Rect(0, 0, 50, kSongRowHeight));
    auto clickIcon = std::make_shared<UIImageView>(Rect(13, 18, 24, 24));
    auto clickButton = UIButton::buttonWithType(UIButtonType::Custom);
    clickButton->setFrame(Rect(0, 0, 50, kSongRowHeight));
    click->addSubview(clickIcon);
    click->addSubview(clickButton);
    click->setHidden(true);
    // From x 78 a 170-wide label ends at 248, just before the time column at 250.
    auto title = std::make_shared<UILabel>(Rect(kNormalLabelX, 8, 170, 22));
    auto detail = std::make_shared<UILabel>(Rect(kNormalLabelX, 32, 170, 18));
    auto time = std::make_shared<UILabel>(Rect(250, 8, 60, 18));
    auto total = std::make_shared<UILabel>(Rect(250, 32, 60, 18));
    title->setFont(Font::boldSystemFontOfSize(16.0));
    detail->setFont(Font::systemFontOfSize(13.0));
    detail->setTextColor(Color::grayColor());
    time->setFont(Font::systemFontOfSize(12.0));
    time->setTextColor(Color::grayColor());
    total->setFont(Font::systemFontOfSize(12.0));
    // The casts give the braced list a single element type; without them the loop could not deduce
    // it.
    for (const std::shared_ptr<UIView>& part :
         {std::static_pointer_cast<UIView>(playable), std::static_pointer_cast<UIView>(big),
          std::static_pointer_cast<UIView>(click), std::static_pointer_cast<UIView>(title),
          std::static_pointer_cast<UIView>(detail), std::static_pointer_cast<UIView>(time),
          std::static_pointer_cast<UIView>(total)})
        data->addSubview(part);
    auto empty = std::make_shared<UILabel>(Rect(10, 0, 300, kSongRowHeight));
    empty->setTextAlignment(NSTextAlignment::Center);
    empty->setTextColor(Color::grayColor());
    empty->setHidden(true);
    contentView()->addSubview(data);
    contentView()->addSubview(empty);
    noDataLabel_ = empty;
    songDataView_ = data;
    songPlayableView_ = playable;
    songIconView_ = iconView;
    songIconImgView_ = icon;
    songIconPlayIndicatorImgView_ = mark;
    songIconBigIndicatorView_ = big;
    cellClickView_ = click;
    cellClickIconImgView_ = clickIcon;
    cellClickBtn_ = clickButton;
    songTitleLabel_ = title;
    songDetailLabel_ = detail;
    songTimeLabel_ = time;
    songTotalTimeLabel_ = total;
}

void CSongListCell::registerInterfaceFile() {
    ViewInterfaceFile::registerOnce(kInterfaceFile, [] { return std::make_shared<CSongListCell>(); });
}

std::shared_ptr<CSongListCell> CSongListCell::loadFromInterfaceFile() {
    // Registering here spares callers a set-up step, and registerOnce allows it to be repeated for
    // each cell loaded.
    registerInterfaceFile();
    return InterfaceFile::firstObjectOfClass<CSongListCell>(kInterfaceFile);
}

// This method and withDataMode swap the two panels as a pair, so one is visible and the other
// hidden. The list screen tells a notice cell from a song cell by the hidden song panel.
void CSongListCell::withNoDataMode() {
    QUILL_MAIN_THREAD("CSongListCell");
    noDataLabel()->setHidden(false);
    songDataView()->setHidden(true);
}

void CSongListCell::withDataMode() {
    QUILL_MAIN_THREAD("CSongListCell");
    noDataLabel()->setHidden(true);
    songDataView()->setHidden(false);
}

void CSongListCell::placeLabels(double x) const {
    moveX(songTitleLabel(), x);
    moveX(songDetailLabel(), x);
}

void CSongListCell::placeIndicator(double x) const { moveX(songIconBigIndicatorView(), x); }

// The time colour is set on each call because a reused cell may still have the playing colour.
void CSongListCell::withNormalMode(bool animated) {
    QUILL_MAIN_THREAD("CSongListCell");
    withDataMode();
    songTimeLabel()->setTextColor(Color::grayColor());
    playableLook(false, animated);
}

void CSongListCell::withPlayingMode(bool animated) {
    QUILL_MAIN_THREAD("CSongListCell");
    withDataMode();
    songTimeLabel()->setTextColor(kPlayingTimeColor);
    playableLook(true, animated);
}

// Serves both the normal and the playing look: labels go to 78 or 94, the indicator to 34 or 50,
// and the artwork takes the place of the selection panel. The animated route has to end with the
// same parts visible as the direct one, so a change to one belongs in the other too.
void CSongListCell::playableLook(bool playing, bool animated) {
    const double labelX = playing ? kPlayingLabelX : kNormalLabelX;
    const double indicatorX = playing ? kPlayingIndicatorX : kNormalIndicatorX;
    auto big = songIconBigIndicatorView();
    auto click = cellClickView();
    auto playable = songPlayableView();
    auto mark = songIconPlayIndicatorImgView();
    // Labels already at the target mean the look is unchanged, so a mere redraw, for example with
    // new artwork, does not animate. The exact comparison works because the labels are placed from
    // these same constants.
    if (!animated || songTitleLabel()->frame().origin.x == labelX) {
        placeLabels(labelX);
        placeIndicator(indicatorX);
        big->setHidden(!playing);
        click->setHidden(true);
        playable->setHidden(false);
        return;
    }
    // After the select look the artwork panel is hidden. It comes back half transparent, and the
    // animation brings it to full.
    if (playable->isHidden()) {
        playable->setHidden(false);
        playable->setAlpha(0.5);
    }
    mark->setHidden(true);
    if (playing) big->setHidden(false);
    // Held weakly so that a running animation does not keep the cell alive. shared_from_this needs
    // a cell owned by a shared_ptr, which registerInterfaceFile provides with make_shared.
    std::weak_ptr<CSongListCell> weak = std::static_pointer_cast<CSongListCell>(shared_from_this());
    UIView::animateWithDuration(
        playing ? kPlayingDuration : kNormalDuration,
        [weak, labelX, indicatorX, playing] {
            auto self = weak.lock();
            if (!self) return;
            self->placeLabels(labelX);
            self->placeIndicator(indicatorX);
            self->cellClickView()->setAlpha(0);
            self->songPlayableView()->setAlpha(1);
            self->songIconBigIndicatorView()->setAlpha(playing ? 1 : 0);
        },
        [weak, playing](bool) {
            auto self = weak.lock();
            if (!self) return;
            // From here the hidden flags alone decide what is seen. Alpha returns to 1 so that a
            // later look that just unhides a part does not show it transparent.
            self->cellClickView()->setAlpha(1);
            self->cellClickView()->setHidden(true);
            self->songPlayableView()->setHidden(false);
            self->songIconBigIndicatorView()->setHidden(!playing);
            self->songIconBigIndicatorView()->setAlpha(1);
            self->songIconPlayIndicatorImgView()->setHidden(false);
        });
}

// Both hidden checks matter, because the mark keeps its last picture: outside the select look the
// panel is hidden, and for a song without a file the mark itself is.
void CSongListCell::describeRowStates(std::vector<std::string>& states) const {
    auto click = cellClickView();
    auto mark = cellClickIconImgView();
    if (click && !click->isHidden() && mark && !mark->isHidden() && mark->image() &&
        mark->image()->name() == "cell_selected") {
        states.push_back("marked");
    }
}

void CSongListCell::withSelectMode(bool animated) {
    QUILL_MAIN_THREAD("CSongListCell");
    withDataMode();
    songTimeLabel()->setTextColor(Color::grayColor());
    auto click = cellClickView();
    auto playable = songPlayableView();
    if (!animated || songTitleLabel()->frame().origin.x == kSelectLabelX) {
        placeLabels(kSelectLabelX);
        click->setHidden(false);
        playable->setHidden(true);
        return;
    }
    if (click->isHidden()) click->setHidden(false);
    std::weak_ptr<CSongListCell> weak = std::static_pointer_cast<CSongListCell>(shared_from_this());
    UIView::animateWithDuration(
        kSelectDuration,
        [weak] {
            if (auto self = weak.lock()) {
                self->placeLabels(kSelectLabelX);
                self->songPlayableView()->setAlpha(0);
            }
        },
        [weak](bool) {
            if (auto self = weak.lock()) {
                self->songPlayableView()->setAlpha(1);
                self->songPlayableView()->setHidden(true);
                self->cellClickView()->setHidden(false);
            }
        });
}

// Selection wins over playing, so a playing song in select mode gets the select look and the
// artwork is ignored. A song without a media item counts as one without a file.
void CSongListCell::showSong(const CSongMediaItem& song, bool selectMode, bool animated,
                             const std::shared_ptr<platform::UIImage>& artwork) {
    using platform::UIImage;
    const auto& item = song.mediaItem();
    const bool hasURL = item && item->assetURL();
    if (selectMode) {
        withSelectMode(animated);
        songTimeLabel()->setText("Time:");
        cellClickIconImgView()->setHidden(!hasURL);
        if (hasURL) cellClickIconImgView()->setImage(UIImage::imageNamed(song.isClicked() ? "cell_selected" : "cell_select"));
        setUserInteractionEnabled(hasURL);
    } else if (song.isPlaying()) {
        withPlayingMode(animated);
        songIconImgView()->setImage(artwork ? artwork : UIImage::imageNamed("music"));
        songIconPlayIndicatorImgView()->setImage(UIImage::imageNamed("music_list_cell_pause"));
        songTimeLabel()->setText(song.playingTime() ? song.mediaPlayingTimeNumString() : std::string());
    } else {
        withNormalMode(animated);
        songIconImgView()->setImage(artwork ? artwork : UIImage::imageNamed("music"));
        songIconPlayIndicatorImgView()->setImage(UIImage::imageNamed(hasURL ? "music_list_cell_play" : "iCloudDrive_8"));
        setUserInteractionEnabled(true);
        songTimeLabel()->setText("Time:");
    }
    // These texts are set whatever the look, so a reused cell does not keep those of an earlier
    // song; a missing detail clears its label.
    songTitleLabel()->setText(song.mediaName());
    songDetailLabel()->setText(song.mediaDetailStr().value_or(""));
    songTotalTimeLabel()->setText(song.mediaDurationNumString());
}
