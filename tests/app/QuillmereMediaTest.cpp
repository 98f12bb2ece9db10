// A console session of the real executable playing the Documents folder's
// songs: a song starts by itself, time moves its slider, the play/pause
// button pauses, the slider drags and the song goes on from there, next plays
// the next song of the folder, and a damaged song stops at the play picture
// with an alert that says why it cannot be played. No file of the folder is
// touched.
#include "ImageFixtures.h"
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using quilltest::ConsoleSession;

class QuillmereMedia : public quilltest::TestContainer {
protected:
    std::string documents() const { return containerRoot() + "/Documents"; }
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // The "row N" command of the file's row on the last screen.
    static std::string rowOf(const std::string& output, const std::string& name) {
        const std::string screen = lastScreen(output);
        const size_t at = screen.find(": " + name + " | ");
        const size_t row = screen.rfind("row ", at);
        return at == std::string::npos || row == std::string::npos ? "" : screen.substr(row, at - row);
    }
    // Name, size and modification time of each file of the folder.
    std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> snapshot() const {
        std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> files;
        for (const auto& e : std::filesystem::directory_iterator(documents()))
            if (e.is_regular_file()) files[e.path().filename().string()] = {e.file_size(), e.last_write_time()};
        return files;
    }
    // Waits (a tenth of a second at a time) until the screen shows the text;
    // the player reads its file on a worker.
    static bool showsSoon(ConsoleSession& session, const std::string& text) {
        for (int i = 0; i < 600; ++i) {
            if (!session.step("wait 0.1", "--- screen ---")) return false;
            if (lastScreen(session.sinceLastCommand()).find(text) != std::string::npos) return true;
        }
        return false;
    }
    // The alert that says the file cannot be played, with a reason after
    // the colon.
    static bool saysCannotPlay(const std::string& screen, const std::string& name) {
        const std::string said = "message: \"" + name + "\" cannot be played: ";
        const size_t at = screen.find(said);
        return screen.find("alert: Cannot Play") != std::string::npos && at != std::string::npos &&
               screen.find('\n', at) > at + said.size() + 1 && screen.find("alert button: OK") != std::string::npos;
    }
    // The slider's value on the screen text.
    static double sliderValue(const std::string& screen) {
        const size_t at = screen.rfind("slider: ");
        return at == std::string::npos ? -1.0 : std::stod(screen.substr(at + 8));
    }
};

TEST_F(QuillmereMedia, SongsPlayPauseSlideAndStepAndADamagedSongStops) {
    namespace img = quilltest::images;
    std::filesystem::create_directories(documents());
    // The first song is long enough not to end while the session waits.
    img::writeSong(documents() + "/song.m4a", 30, {.silent = true});
    img::writeSong(documents() + "/song.mp3", 2, {.codec = img::SongCodec::mp3});
    img::writeVideo(documents() + "/clip.mp4", 3, 64, 48);
    img::writeSong(documents() + "/broken.m4a", 2);
    std::filesystem::resize_file(documents() + "/broken.m4a", 300);
    // The list shows the newest first: song.m4a, then song.mp3, then the rest.
    const auto now = std::filesystem::file_time_type::clock::now();
    int age = 0;
    for (const char* name : {"song.m4a", "song.mp3", "broken.m4a", "clip.mp4"})
        std::filesystem::last_write_time(documents() + "/" + name, now - std::chrono::minutes(++age));
    const auto before = snapshot();

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", ": song.m4a | ")) << session.output();
    const std::string song = rowOf(session.sinceLastCommand(), "song.m4a");
    ASSERT_FALSE(song.empty()) << session.output();

    // It starts by itself: the button shows the stop picture.
    ASSERT_TRUE(session.step(song, "title: song.m4a")) << session.output();
    ASSERT_TRUE(session.step("show", "slider: ")) << session.output();
    for (int i = 0; i < 100 && lastScreen(session.sinceLastCommand()).find("(media_play_control_stop_iphone_p)") ==
                                  std::string::npos;
         ++i)
        ASSERT_TRUE(session.step("wait 0.1", "--- screen ---")) << session.output();
    ASSERT_NE(lastScreen(session.sinceLastCommand()).find("(media_play_control_stop_iphone_p)"), std::string::npos)
        << session.output();
    const double start = sliderValue(lastScreen(session.sinceLastCommand()));

    // Time moves the slider.
    ASSERT_TRUE(session.step("wait 2", "slider: ")) << session.output();
    EXPECT_GT(sliderValue(lastScreen(session.sinceLastCommand())), start) << session.output();

    // The button pauses; the slider drags.
    ASSERT_TRUE(session.step("tap (media_play_control_stop_iphone_p)", "(media_play_control_play_iphone_p)"))
        << session.output();
    ASSERT_TRUE(session.step("slide 0.5", "slider: 0.50")) << session.output();
    // Played again, the song goes on from where the slider was dropped.
    ASSERT_TRUE(session.step("tap (media_play_control_play_iphone_p)", "(media_play_control_stop_iphone_p)"))
        << session.output();
    ASSERT_TRUE(session.step("wait 1", "slider: ")) << session.output();
    EXPECT_GT(sliderValue(lastScreen(session.sinceLastCommand())), 0.5) << session.output();

    // Next plays the next song of the folder.
    ASSERT_TRUE(session.step("tap (media_play_control_next_iphone_p)", "title: song.mp3")) << session.output();
    for (int i = 0; i < 100 && lastScreen(session.sinceLastCommand()).find("(media_play_control_stop_iphone_p)") ==
                                  std::string::npos;
         ++i)
        ASSERT_TRUE(session.step("wait 0.1", "--- screen ---")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("(media_play_control_stop_iphone_p)"), std::string::npos)
        << session.output();
    // The navigation bar's play button shows the playing song's pause picture too.
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("bar button: (video_control_suspend)"), std::string::npos)
        << session.output();

    // A damaged song stops at the play picture with an alert that says why.
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    const std::string broken = rowOf(session.sinceLastCommand(), "broken.m4a");
    ASSERT_FALSE(broken.empty()) << session.output();
    ASSERT_TRUE(session.step(broken, "title: broken.m4a")) << session.output();
    ASSERT_TRUE(showsSoon(session, "alert: ")) << session.output();
    EXPECT_TRUE(saysCannotPlay(lastScreen(session.sinceLastCommand()), "broken.m4a")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "(media_play_control_play_iphone_p)")) << session.output();
    const std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_EQ(screen.find("alert"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("(media_play_control_stop_iphone_p)"), std::string::npos) << screen;

    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    // The media files are as they were (the first run adds its own two files).
    auto after = snapshot();
    std::erase_if(after, [&](const auto& entry) { return !before.count(entry.first); });
    EXPECT_EQ(after, before);
}

// A song cut short and random bytes named as a song, opened from Files on
// the phone and on the pad: an alert says the file cannot be played and why;
// a tap on play answers with the alert again; after OK the person goes back
// to Files (the pad shows the list beside the player).
TEST_F(QuillmereMedia, ADamagedSongOpenedFromFilesSaysItCannotBePlayedAndWhy) {
    namespace img = quilltest::images;
    std::filesystem::create_directories(documents());
    const std::string cut = documents() + "/cut.m4a";
    img::writeSong(cut, 20);
    ASSERT_GT(std::filesystem::file_size(cut), 30000u);
    std::filesystem::resize_file(cut, 30000);
    std::vector<uint8_t> noise(4096);
    std::mt19937 random(98);
    for (auto& byte : noise) byte = static_cast<uint8_t>(random());
    img::writeFile(documents() + "/noise.mp3", noise);

    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        ConsoleSession session(containerRoot(), pad ? std::vector<std::string>{"--device", "pad"}
                                                    : std::vector<std::string>{});
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.waitFor("row 3: Files"));
        ASSERT_TRUE(session.step("tap Files", ": noise.mp3 | ")) << session.output();
        std::string list = lastScreen(session.sinceLastCommand());
        for (const std::string name : {"cut.m4a", "noise.mp3"}) {
            SCOPED_TRACE(name);
            const std::string row = rowOf(list, name);
            ASSERT_FALSE(row.empty()) << session.output();
            ASSERT_TRUE(session.step(row, "title: " + name)) << session.output();
            // Opened, it starts by itself and fails: the alert says why.
            ASSERT_TRUE(showsSoon(session, "alert: ")) << session.output();
            EXPECT_TRUE(saysCannotPlay(lastScreen(session.sinceLastCommand()), name)) << session.output();
            ASSERT_TRUE(session.step("alert OK", " stopped: " + name)) << session.output();
            // The play button's tap answers: the alert again.
            ASSERT_TRUE(session.step("tap (media_play_control_play_iphone_p)", "--- screen ---")) << session.output();
            ASSERT_TRUE(showsSoon(session, "alert: ")) << session.output();
            EXPECT_TRUE(saysCannotPlay(lastScreen(session.sinceLastCommand()), name)) << session.output();
            ASSERT_TRUE(session.step("alert OK", " stopped: " + name)) << session.output();
            EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("alert"), std::string::npos) << session.output();
            if (!pad) {
                ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
            }
            list = lastScreen(session.sinceLastCommand());
        }
        EXPECT_EQ(session.finish(), 0);
        EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    }
}

TEST_F(QuillmereMedia, APlayingSongPrintsItsMovingSliderOnceASecondAndItsEnd) {
    std::filesystem::create_directories(documents());
    quilltest::images::writeSong(documents() + "/short.m4a", 3, {.silent = true});
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", ": short.m4a | ")) << session.output();
    const std::string song = rowOf(session.sinceLastCommand(), "short.m4a");
    ASSERT_FALSE(song.empty()) << session.output();
    // Nothing is typed while it plays: the slider moves a hundredth at a
    // time, the screen shows it once a second, and its changes of picture
    // and the end at once.
    ASSERT_TRUE(session.step(song, "slider: 1.00 (disabled)")) << session.output();
    const std::string played = session.sinceLastCommand();
    size_t screens = 0;
    for (size_t at = played.find("--- screen ---"); at != std::string::npos; at = played.find("--- screen ---", at + 1))
        ++screens;
    EXPECT_LE(screens, 9u) << played;
    EXPECT_NE(lastScreen(played).find("(media_play_control_play_iphone_p)"), std::string::npos) << played;
    EXPECT_EQ(session.finish(), 0);
}

}  // namespace

namespace {

// A tap on the picture of a playing song or video hides the bars around it;
// what stays on screen, the file and whether it plays, is still described,
// and a second tap brings the bars back.
TEST_F(QuillmereMedia, ATapOnAPlayingFileHidesTheBarsAndStillShowsTheFile) {
    namespace img = quilltest::images;
    std::filesystem::create_directories(documents());
    img::writeSong(documents() + "/long.m4a", 30, {.silent = true});
    img::writeVideo(documents() + "/clip.mp4", 30, 64, 48);

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", ": long.m4a | ")) << session.output();
    for (const auto& [name, shown] : {std::pair{"long.m4a", "Song"}, {"clip.mp4", "Video"}}) {
        SCOPED_TRACE(name);
        const std::string row = rowOf(session.sinceLastCommand(), name);
        ASSERT_FALSE(row.empty()) << session.output();
        ASSERT_TRUE(session.step(row, std::string("title: ") + name)) << session.output();
        ASSERT_TRUE(session.step("wait 0.5", "(media_play_control_stop_iphone_p)")) << session.output();
        const std::string playing = std::string("label: ") + shown + " playing: " + name + "\n";
        ASSERT_TRUE(session.step("touch", "--- screen ---\n" + playing + "---\n")) << session.output();
        ASSERT_TRUE(session.step("touch", std::string("title: ") + name)) << session.output();
        EXPECT_NE(lastScreen(session.sinceLastCommand()).find(playing), std::string::npos) << session.output();
        ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    }
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("(no screen)"), std::string::npos) << session.output();
}

}  // namespace
