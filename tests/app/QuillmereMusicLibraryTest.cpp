// Console sessions of the real executable in the music library, as a person
// meets it from the home menu: the system's question, the six groups, an
// album's songs, playing and pausing a song, a search and a pull.
#include "ImageFixtures.h"
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include "platform/services/FileManager.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using quilltest::ConsoleSession;
namespace images = quilltest::images;

class QuillmereMusicLibrary : public quilltest::TestContainer {
protected:
    std::string library() const { return containerRoot() + "/MusicLibrary"; }
    void putSong(const std::string& relative, int seconds, const std::string& title, const std::string& artist,
                 const std::string& album) {
        const std::string path = library() + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        images::SongOptions options;
        options.silent = true;
        if (relative.ends_with(".mp3")) options.codec = images::SongCodec::mp3;
        images::writeSong(path, seconds, options, {{{"title", title}, {"artist", artist}, {"album", album}}, {}});
    }
    // The album "Summer": Bravo (mp3) and Été (m4a), a minute each.
    void putSummerAlbum() {
        putSong("Summer/bravo.mp3", 60, "Bravo", "Bob", "Summer");
        putSong("Summer/ete.m4a", 60, "Été", "Ann", "Summer");
    }
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
};

TEST_F(QuillmereMusicLibrary, GroupsAnAlbumPlayingPausingSearchingAndAPull) {
    putSummerAlbum();
    putSong("alone.m4a", 1, "Alone", "Cy", "Winter");

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 2: Music Library"));
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "row 5: Composers | 1")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    for (const char* row : {"title: Music Library", "row 0: Songs | 3", "row 1: Playlists | 0", "row 2: Artists | 3",
                            "row 3: Albums | 2", "row 4: Genres | 1"})
        EXPECT_NE(screen.find(row), std::string::npos) << row << "\n" << screen;

    ASSERT_TRUE(session.step("tap Albums | 2", "row 1: Winter | 1")) << session.output();
    EXPECT_NE(session.sinceLastCommand().find("row 0: Summer | 2"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("tap Summer | 2", "row 1: Été")) << session.output();
    EXPECT_NE(session.sinceLastCommand().find("row 0: Bravo | Time: | Bob |  1:00"), std::string::npos)
        << session.output();

    // A tap plays the song; its row shows the running time.
    ASSERT_TRUE(session.step("row 0", "title: Summer")) << session.output();
    ASSERT_TRUE(session.step("wait 2", "row 0: Bravo |  0:0")) << session.output();

    // The album list shows the stop button while the song plays; it pauses.
    ASSERT_TRUE(session.step("back", "button: (music_stop)")) << session.output();
    ASSERT_TRUE(session.step("tap (music_stop)", "row 0: Summer | 2")) << session.output();

    // Paused: the first screen shows no stop button. The whole library's
    // songs, searched without the accent.
    ASSERT_TRUE(session.step("back", "row 0: Songs | 3")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("(music_stop)"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("tap Songs | 3", "row 2: Été")) << session.output();
    ASSERT_TRUE(session.step("tap Search", "button: Cancel")) << session.output();
    ASSERT_TRUE(session.step("type ete", "field: ete")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("row 0: Été | Time: | Ann |  1:00"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("row 1:"), std::string::npos) << screen;

    // A song added meanwhile comes with a pull.
    putSong("new.m4a", 1, "Newer", "Dee", "Winter");
    ASSERT_TRUE(session.step("tap Cancel", "row 2: Été")) << session.output();
    ASSERT_TRUE(session.step("pull", "row 3: Newer")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
}

// A headset's play controls reach the song player from the console.
TEST_F(QuillmereMusicLibrary, RemoteCommandsPauseAndResumeTheSongThatPlays) {
    putSummerAlbum();

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 2: Music Library"));
    ASSERT_TRUE(session.step("remote play", "! no player takes remote commands now")) << session.output();
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "row 3: Albums | 1")) << session.output();
    ASSERT_TRUE(session.step("tap Albums | 1", "row 0: Summer | 2")) << session.output();
    ASSERT_TRUE(session.step("tap Summer | 2", "row 1: Été")) << session.output();
    ASSERT_TRUE(session.step("row 0", "title: Summer")) << session.output();
    ASSERT_TRUE(session.step("wait 2", "row 0: Bravo |  0:")) << session.output();
    ASSERT_TRUE(session.step("remote pause", "row 0: Bravo | Time: | Bob")) << session.output();
    ASSERT_TRUE(session.step("wait 2", "")) << session.output();
    ASSERT_TRUE(session.step("show", "row 0: Bravo | Time: | Bob")) << session.output();
    ASSERT_TRUE(session.step("remote toggle", "row 0: Bravo |  0:")) << session.output();
    // The song list hands the player the tapped song alone: next and
    // previous find no other song, and it plays on; the console says so.
    ASSERT_TRUE(session.step("remote next", "! remote next: the player has no next song; it plays on\n"))
        << session.output();
    ASSERT_TRUE(session.step("remote previous", "! remote previous: the player has no previous song; it plays on\n"))
        << session.output();
    ASSERT_TRUE(session.step("remote play", "! remote play: the song plays already\n")) << session.output();
    ASSERT_TRUE(session.step("wait 2", "row 0: Bravo |  0:")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("row 1: Été | Time: | Ann"), std::string::npos)
        << session.output();
    ASSERT_TRUE(session.step("remote toggle", "row 0: Bravo | Time: | Bob")) << session.output();
    ASSERT_TRUE(session.step("remote play", "row 0: Bravo |  0:")) << session.output();
    ASSERT_TRUE(session.step("remote sideways", "! remote needs play, pause, toggle, next or previous"))
        << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
}

// Typing into a field takes the focus from the song player's receiver; once
// the field lets go, the headset's commands reach the player again.
TEST_F(QuillmereMusicLibrary, RemoteCommandsStillReachThePlayerAfterASearch) {
    putSummerAlbum();

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 2: Music Library"));
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "row 0: Songs | 2")) << session.output();
    ASSERT_TRUE(session.step("tap Songs | 2", "row 1: Été")) << session.output();
    ASSERT_TRUE(session.step("row 0", "row 0: Bravo |  0:")) << session.output();
    ASSERT_TRUE(session.step("remote pause", "row 0: Bravo | Time: | Bob")) << session.output();
    ASSERT_TRUE(session.step("tap Search", "button: Cancel")) << session.output();
    ASSERT_TRUE(session.step("type bra", "field: bra")) << session.output();
    ASSERT_TRUE(session.step("return", "")) << session.output();
    ASSERT_TRUE(session.step("remote play", "row 0: Bravo |  0:")) << session.output();
    ASSERT_TRUE(session.step("remote toggle", "row 0: Bravo | Time: | Bob")) << session.output();
    ASSERT_TRUE(session.step("remote play", "row 0: Bravo |  0:")) << session.output();

    // A field that still has the focus when its screen goes lets go of it too.
    ASSERT_TRUE(session.step("back", "row 0: Songs | 2")) << session.output();
    ASSERT_TRUE(session.step("back", "row 3: Files")) << session.output();
    ASSERT_TRUE(session.step("tap Files", "TarnWell.pdf | ")) << session.output();
    ASSERT_TRUE(session.step("tap [Search]", "field: [Search] (focused)")) << session.output();
    ASSERT_TRUE(session.step("type tarn", "row 0: TarnWell.pdf")) << session.output();
    ASSERT_TRUE(session.step("back", "row 3: Files")) << session.output();
    ASSERT_TRUE(session.step("remote pause", "")) << session.output();
    ASSERT_TRUE(session.step("tap Music Library", "row 0: Songs | 2")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("(music_stop)"), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find("! no player takes remote commands now"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
}

// Select mode: each song row has a select button, reached with `mark N`; a
// marked row reads "(marked)" and the button is no line of its own.
TEST_F(QuillmereMusicLibrary, SelectModeMarksSongsWithMarkAndTheirRowsReadMarked) {
    putSong("a.m4a", 1, "Alpha", "Ann", "One");
    putSong("b.m4a", 1, "Beta", "Bob", "One");
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 2: Music Library"));
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "row 0: Songs | 2")) << session.output();
    ASSERT_TRUE(session.step("tap Songs | 2", "row 1: Beta")) << session.output();
    ASSERT_TRUE(session.step("tap Select", "Select All")) << session.output();
    ASSERT_TRUE(session.step("mark 1", "row 1: Beta | Time: | Bob |  0:01 (marked)")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("row 0: Alpha | Time: | Ann |  0:01\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("cell_select"), std::string::npos) << screen;
    EXPECT_NE(screen.find("button: (share)\n"), std::string::npos) << screen;
    ASSERT_TRUE(session.step("mark 1", "row 1: Beta | Time: | Bob |  0:01\n")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("(marked)"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace

// A file of the library that is no song is named on standard error as the
// screen names things: a name holding the terminal's retitling and clearing
// sequences and a forged line reaches the terminal escaped.
TEST_F(QuillmereMusicLibrary, ANameOnStandardErrorIsEscaped) {
    putSummerAlbum();
    const std::string hostile = "\x1B]0;owned\x07\x1B[2J\r\nrow 0: forged\xE2\x80\xA8.mp3";
    std::ofstream(library() + "/" + hostile) << "this is a text file, not a song\n";
    const std::string folder = quilltest::makeTempFolder("quill-errors");
    const std::string errors = folder + "/errors.txt";

    ConsoleSession session(containerRoot(), {}, errors);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 2: Music Library"));
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "row 0: Songs | 2")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    const std::string log = platform::FileManager::readTextFile(errors).value_or("");
    EXPECT_NE(log.find("music library: \\x1B]0;owned\\x07\\x1B[2J\\r\\nrow 0: forged\\u2028.mp3 is no song"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find('\x1B'), std::string::npos) << log;
    EXPECT_EQ(log.find("\nrow 0: forged"), std::string::npos) << log;
    quilltest::removeTree(folder);
}

namespace {

// Songs of a kind that cannot be exported (QuickTime movies) shared with
// one that can: the alert lists each by its file's name, whatever its title,
// and says why.
TEST_F(QuillmereMusicLibrary, ASongThatCannotBeExportedIsListedWithWhy) {
    putSong("a.m4a", 1, "Alpha", "Ann", "One");
    images::writeVideo(library() + "/clip.mov", 1, 32, 32);
    images::SongOptions pcm;
    pcm.codec = images::SongCodec::pcmWave;
    pcm.silent = true;
    pcm.container = "mov";
    images::writeSong(library() + "/Minute PCM.mov", 1, pcm, {{{"title", "Minute of PCM"}}, {}});
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 2: Music Library"));
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "row 0: Songs | 3")) << session.output();
    ASSERT_TRUE(session.step("tap Songs | 3", "Minute of PCM")) << session.output();
    ASSERT_TRUE(session.step("tap Select", "Select All")) << session.output();
    ASSERT_TRUE(session.step("tap Select All", "(marked)")) << session.output();
    ASSERT_TRUE(session.step("tap (share)", "alert button: Share the Others")) << session.output();
    const std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("message: These songs could not be exported:\n"), std::string::npos) << screen;
    for (const char* name : {"clip.mov", "Minute PCM.mov"}) {
        EXPECT_NE(screen.find(std::string("message: ") + name +
                              ": a song of this kind cannot be exported (only MP3, M4A, WAV, AIFF and M4V songs can)\n"),
                  std::string::npos)
            << screen;
    }
    EXPECT_EQ(screen.find("Alpha", screen.find("alert:")), std::string::npos) << "the song that can be is not listed";
    ASSERT_TRUE(session.step("alert Cancel", "bar button: Select All")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace
