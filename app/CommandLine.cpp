#include "CommandLine.h"

#include "platform/driver/ConsoleFrontEnd.h"

CommandLine CommandLine::parse(int argc, char** argv) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::optional<std::string> value;
        const auto equals = argument.find('=');
        std::string name = argument.substr(0, equals);
        if (equals != std::string::npos) value = argument.substr(equals + 1);
        if (name == "--help" || name == "-h") {
            result.help = true;
            continue;
        }
        if (name != "--container" && name != "--device" && name != "--open") {
            result.error = "unknown option \"" + argument + "\"";
            return result;
        }
        if (!value) {
            if (i + 1 >= argc) {
                result.error = name + " needs a value";
                return result;
            }
            value = argv[++i];
        }
        if (name == "--open") {
            if (value->empty()) {
                result.error = "--open needs a file or URL";
                return result;
            }
            result.open = *value;
        } else if (name == "--container") {
            if (value->empty()) {
                result.error = "--container needs a folder";
                return result;
            }
            result.container = *value;
        } else if (*value == "phone") {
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

std::string CommandLine::usage(const std::string& applicationVerbs) {
    return "usage: quillmere [--container FOLDER] [--device phone|pad] [--open PATH-or-URL] [--help]\n"
           "  --container FOLDER  the application container (default: $QUILLMERE_CONTAINER,\n"
           "                      else $XDG_DATA_HOME/quillmere or ~/.local/share/quillmere)\n"
           "  --device phone|pad  the device profile: a phone (default) or a pad\n"
           "  --open PATH-or-URL  after launch, hand the file or URL to the application\n"
           "                      as another application would (also the console's open)\n"
           "  --help              print this text and exit\n"
           "The console reads one command a line; end of input sends the application\n"
           "to the background and ends it, and so do Ctrl-C and SIGTERM.\n" +
           platform::ConsoleFrontEnd::helpText() + applicationVerbs;
}
