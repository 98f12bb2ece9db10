/*
 * Builds the one-line text by which a playback view describes itself to the screen description,
 * from its kind, its player's rate and the file name.
 */
#include "media/CMediaPlaybackView.h"

#include "platform/services/MainThread.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/ScreenDescription.h"

void CMediaPlaybackView::setShownMedia(std::string kind, std::string name) {
    QUILL_MAIN_THREAD("CMediaPlaybackView");
    shownKind_ = std::move(kind);
    shownName_ = platform::TextUtils::makeValidUTF8(name);
}

void CMediaPlaybackView::describeSelf(platform::ScreenDescription& description) const {
    if (shownKind_.empty()) return;
    // The file stays on screen, its picture or its video, when the bars
    // around it are hidden.
    const auto& player = layer_.player();
    // A player whose rate is 0 counts as paused, so kind "Song" and name "a.mp3" give "Song
    // paused: a.mp3".
    const char* state = !player ? " stopped: " : player->rate() != 0.0f ? " playing: " : " paused: ";
    platform::ScreenElement e;
    e.kind = platform::ScreenElementKind::Label;
    e.text = shownKind_ + state + shownName_;
    e.view = std::const_pointer_cast<platform::UIView>(shared_from_this());
    description.add(std::move(e));
}
