#pragma once
#include <optional>
#include <string>

// The executable's options:
//   --container FOLDER   the application container (default: see README)
//   --device phone|pad   the device profile
//   --open PATH-or-URL   hands a file or URL to the application once it runs
//   --help               the usage, then exit 0
// A bad command line answers an error text (exit status 2).
struct CommandLine {
    enum class Device { Phone, Pad };

    std::optional<std::string> container;
    Device device = Device::Phone;
    bool help = false;
    // What --open hands to the application after launch.
    std::optional<std::string> open;
    // Why the command line was refused; empty when it was accepted.
    std::string error;

    static CommandLine parse(int argc, char** argv);
    // Every option, the console's verbs (the built-in ones and those the
    // application adds) and the settings read at launch (the services' own
    // lines given by their modules).
    static std::string usage(const std::string& applicationVerbs, const std::string& serviceSettings);
};
