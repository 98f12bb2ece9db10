/*
 * Turns the program's arguments into a CommandLine value and builds the help text. Parsing runs
 * left to right, accepts a value either after an equals sign or as the next argument, and stops at
 * the first mistake with error filled in. Options read before the mistake stay in the result, so a
 * caller has to look at error before using the other fields. Paths are not checked on disk here,
 * and an absent option leaves its field at the default.
 */
#include "CommandLine.h"

#include "platform/driver/ConsoleFrontEnd.h"

CommandLine CommandLine::parse(int argc, char** argv) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::optional<std::string> value;
        const auto equals = argument.find('=');
        // Without an equals sign find answers npos, and substr(0, npos) is the whole argument.
        // Only the first equals sign splits: --open=a=b gives the name --open and the value a=b.
        std::string name = argument.substr(0, equals);
        if (equals != std::string::npos) value = argument.substr(equals + 1);
        // Help takes no value, so one given as --help=x is ignored. Parsing goes on afterwards,
        // which means a later mistake can leave both help and error set.
        if (name == "--help" || name == "-h") {
            result.help = true;
            continue;
        }
        // Tested before a value is fetched, so an unknown last option is reported as unknown and
        // not as lacking a value. It also leaves --device as the only name that can reach the
        // final branches below.
        if (name != "--container" && name != "--device" && name != "--open") {
            result.error = "unknown option \"" + argument + "\"";
            return result;
        }
        // --container= has a value, the empty string, so it does not take the next argument; the
        // emptiness test further down refuses it.
        if (!value) {
            if (i + 1 >= argc) {
                result.error = name + " needs a value";
                return result;
            }
            // Consumes the next argument whatever it looks like: in --open --help the text --help
            // becomes what is opened. Advancing i keeps the loop from reading it again as an
            // option.
            value = argv[++i];
        }
        if (name == "--open") {
            if (value->empty()) {
                result.error = "--open needs a file or URL";
                return result;
            }
            // A repeated option replaces the earlier value, so the last one wins.
            result.open = *value;
        } else if (name == "--container") {
            if (value->empty()) {
                result.error = "--container needs a folder";
                return result;
            }
            result.container = *value;
        } else if (*value == "phone") {
            // The match is exact, so Phone is refused. Assigning the default matters after an
            // earlier --device pad, which this overrides.
            result.device = Device::Phone;
        } else if (*value == "pad") {
            result.device = Device::Pad;
        } else {
            result.error = "--device takes phone or pad, not \"" + *value + "\"";
            return result;
        }
    }
    return result;
}

// Both arguments are pasted in as they come, so a non-empty one has to end with a line break or
// the line after it would run on. The application's verbs follow the console's own help; the
// service settings come before the closing sentence about values.
std::string CommandLine::usage(const std::string& applicationVerbs, const std::string& serviceSettings) {
    // Neighbouring literals merge into one at compile time, and the plus signs then join them to
    // the std::string parts. Doubled backslashes print as one, so the reader sees \x1B and not a
    // control character. The defaults named here are only text: parse() leaves container unset
    // when the option is missing.
    return "usage: quillmere [--container FOLDER] [--device phone|pad] [--open PATH-or-URL] [--help]\n"
           "  --container FOLDER  the application container (default: $QUILLMERE_CONTAINER,\n"
           "                      else $XDG_DATA_HOME/quillmere or ~/.local/share/quillmere)\n"
           "  --device phone|pad  the device profile: a phone (default) or a pad\n"
           "  --open PATH-or-URL  after launch, hand the file or URL to the application\n"
           "                      as another application would (also the console's open)\n"
           "  --help              print this text and exit\n"
           "The photo library is the folder PhotoLibrary of the container: each folder\n"
           "in it is an album, the files directly in it are the Saved Photos album\n"
           "(where saved pictures and videos go); links are not followed.\n"
           "The music library is the folder MusicLibrary of the container with its\n"
           "sub-folders: its songs and videos (read with their tags and cover) and its\n"
           ".m3u/.m3u8 playlists; links are not followed.\n"           "The console prints the screen as text, one line per thing shown, and again\n"
           "whenever it changes (a change of figures alone, such as a progress or a\n"
           "running time, and a list that keeps moving on by itself, at most about once\n"
           "a second). Names show escaped: controls as \\n, \\x1B or \\u202E, a byte\n"
           "that is no UTF-8 as \\xE9, a backslash doubled; tap takes the escaped text.\n"
           "Addresses opened outside and names in the messages on standard error\n"
           "print escaped the same way.\n"
           "It reads one command a line; end of\n"
           "input sends the application to the background and ends it, and so do\n"
           "Ctrl-C and SIGTERM.\n" +
           platform::ConsoleFrontEnd::helpText() + applicationVerbs +
           "How the screen is read:\n"
           "  A row is tapped by its whole text (tap Remote) or its number (row 4).\n"
           "  Rows and switches are numbered across all the tables of a screen.\n"
           "  A button inside a row is named by the row: row 3 button: (x) is tapped\n"
           "  with tap row 3 (x). A row with a select button is marked with mark N and\n"
           "  then reads (marked). A tile is tapped with tile N or by its name.\n"
           "  A button that shows a picture is written (name) and tapped by it:\n"
           "  tap (more). A field is tapped by its placeholder or its text.\n"
           "  When a field and a segment show the same text, tap takes the field;\n"
           "  the whole screen line picks one exactly: tap segment: Password.\n"
           "  While an alert is open only its buttons and fields can be reached; what\n"
           "  a presented sheet or picker covers is not shown and takes no command (a\n"
           "  pane beside it can be reached, as a finger reaches it). A popover on the\n"
           "  pad covers the whole screen: touch X Y outside it closes it.\n"
           "  Lines starting with \"! \" say why a command could not be done, or that a\n"
           "  tap changed nothing on screen; other commands print the screen.\n"
           "  The application's own messages go to standard error, not between the\n"
           "  screens (2>/dev/null hides them).\n"
           "Settings read from the environment at launch:\n"
           "  QUILLMERE_CONTAINER          the container when --container is not given\n"
           "  QUILLMERE_CA_FILE            a CA bundle trusted in place of the system's\n"
           "  QUILLMERE_RESOURCES          the folder of the application's resources\n"
           "  QUILLMERE_OPTIONS_HOST       host[:port] of the remote-options service\n"
           "  QUILLMERE_STORE_URL          https address of the store page\n"
           "  QUILLMERE_TUTORIAL_HOST      host[:port] of the tutorial service\n"
           "  QUILLMERE_FAQ_URL, QUILLMERE_WEBSITE_URL, QUILLMERE_SOCIAL_URL,\n"
           "  QUILLMERE_TWITTER_URL\n"
           "                               https addresses of the about screen's pages\n"
           "  QUILLMERE_SUPPORT_MAIL, QUILLMERE_FEEDBACK_MAIL  the about screen's recipients\n"
           "  QUILLMERE_ICLOUD_CONTAINER   the iCloud container's folder name\n"
           "  QUILLMERE_AD_BANNER_UNIT, QUILLMERE_AD_INTERSTITIAL_UNIT  advertising units\n"
           "  QUILLMERE_SIBLING_DROPBOX_KEYS, QUILLMERE_SIBLING_APPS  the maker's other\n"
           "                               applications: Dropbox keys and names, comma-separated\n"
           "  QUILLMERE_SIBLING_PRO_SUFFIX, QUILLMERE_SIBLING_PHONE_SUFFIX  their edition\n"
           "                               suffixes (Pro, Phone); QUILLMERE_SIBLING_STORE_URLS\n"
           "                               the ten store pages of the pad's application list\n"
           "  QUILLMERE_OPEN_IN_APPS       applications offered by Open In:\n"
           "                               Name:ext,ext;Name:ext (none by default)\n"
           "  QUILLMERE_PDF_HELPER         the PDF drawing process's executable\n"
           "                               (default: quillmere-pdf beside quillmere)\n"
           "  QUILLMERE_MEDIA_PROBE        the media probe's executable\n"
           "                               (default: quillmere-media beside quillmere)\n" +
           serviceSettings +
           "  A value not of its form is left unset with a message naming the variable.\n";
}
