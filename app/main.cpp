// The quillmere executable: launches the application with CAppDelegate and
// runs its console front end until the input ends or it is asked to quit;
// then the application goes to the background and ends.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <thread>

#include "CommandLine.h"
#include "platform/driver/MainLoopInput.h"
#include "QuillmereOwner.h"
#include "QuitSignals.h"
#include "ServiceModules.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/driver/UIDriver.h"
#include "platform/imaging/MediaProbeClient.h"
#include "platform/imaging/PdfHelperClient.h"
#include "platform/services/AllocatorArenas.h"
#include "platform/services/Container.h"
#include "platform/services/ContainerLock.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "platform/ui/UIEvent.h"
#include "media/SongPlayController.h"
#include "shell/CAppDelegate.h"
#include "shell/COpenURLHandler.h"
#include "transfer/CTaskCenter.h"

namespace {
// The play controls of a headset, the lock screen or the control centre.
struct RemoteCommand {
    const char* word;
    platform::UIEvent::Subtype subtype;
};
const RemoteCommand kRemoteCommands[] = {
    {"play", platform::UIEvent::RemoteControlPlay},
    {"pause", platform::UIEvent::RemoteControlPause},
    {"toggle", platform::UIEvent::RemoteControlTogglePlayPause},
    {"next", platform::UIEvent::RemoteControlNextTrack},
    {"previous", platform::UIEvent::RemoteControlPreviousTrack},
};

// Sends the remote-control event a person's press of that control sends;
// what the application does with it shows on the next screen. Answers why
// the press changed nothing, when it did not (the console prints it).
std::string sendRemoteCommand(platform::UIApplication& application, const std::string& word) {
    for (const auto& command : kRemoteCommands) {
        if (word != command.word) continue;
        platform::UIEvent event;
        event.subtype = command.subtype;
        // The player that takes the press, asked first what it would change:
        // its state shows on no screen but the song list's.
        std::shared_ptr<SongPlayController> player;
        if (application.isReceivingRemoteControlEvents()) player = SongPlayController::bgPlayer();
        std::string nothing;
        if (player) {
            const bool playing = player->isPlaying();
            switch (command.subtype) {
                case platform::UIEvent::RemoteControlPlay:
                    if (playing) nothing = "the song plays already";
                    break;
                case platform::UIEvent::RemoteControlPause:
                    if (!playing) nothing = "no song is playing";
                    break;
                case platform::UIEvent::RemoteControlNextTrack:
                case platform::UIEvent::RemoteControlPreviousTrack: {
                    const bool next = command.subtype == platform::UIEvent::RemoteControlNextTrack;
                    if (!player->hasSongBeside(next ? 1 : -1)) {
                        nothing = std::string("the player has no ") + (next ? "next" : "previous") + " song" +
                                  (playing ? "; it plays on" : "");
                    }
                    break;
                }
                default: break;
            }
        }
        if (!application.sendRemoteControlEvent(event)) return "no player takes remote commands now";
        return nothing.empty() ? std::string() : "remote " + word + ": " + nothing;
    }
    return "remote needs play, pause, toggle, next or previous";
}

// Hands a file or URL to the application as another application would.
std::string openFromOutside(platform::UIApplication& application, const std::string& pathOrURL) {
    application.openURLFromOutside(COpenURLHandler::urlForPathOrURL(pathOrURL));
    return {};
}

// The console commands of the application itself: what the console runs and
// what --help and the console's help list.
struct ApplicationCommand {
    platform::ConsoleFrontEnd::HelpEntry help;
    void (platform::UIApplication::*action)();
    std::string (*actionWithArgument)(platform::UIApplication&, const std::string&);
};
const ApplicationCommand kApplicationCommands[] = {
    {{"background", "", "send the application to the background"}, &platform::UIApplication::enterBackground, nullptr},
    {{"foreground", "", "bring the application back to the foreground"}, &platform::UIApplication::enterForeground,
     nullptr},
    {{"expire", "", "let the background time run out"}, &platform::UIApplication::expireBackgroundTime, nullptr},
    {{"open", "PATH-or-URL", "hand a file or a URL to the application"}, nullptr, &openFromOutside},
    {{"remote", "COMMAND", "press a headset's or the lock screen's play control:\nplay, pause, toggle, next or previous"},
     nullptr, &sendRemoteCommand},
};

std::string verbHelp() {
    std::string text;
    for (const auto& command : kApplicationCommands) text += platform::ConsoleFrontEnd::helpLine(command.help);
    return text;
}

void chooseDevice(CommandLine::Device device) {
    auto& profile = platform::Device::currentDevice();
    if (device == CommandLine::Device::Pad) {
        profile.setUserInterfaceIdiom(platform::DeviceIdiom::Pad);
        profile.setScreenSize(1024, 768);
        profile.setScreenScale(2.0);
    }
}
}  // namespace

int main(int argc, char** argv) {
    // Before any thread: one allocator arena (AllocatorArenas.h says why).
    platform::AllocatorArenas::limit();
    const CommandLine options = CommandLine::parse(argc, argv);
    if (!options.error.empty()) {
        std::cerr << "quillmere: " << platform::TextUtils::shownText(options.error) << " (--help lists the options)" << std::endl;
        return 2;
    }
    if (options.help) {
        std::cout << CommandLine::usage(verbHelp(), serviceSettingsHelp());
        return 0;
    }
    platform::RunLoop::main().bindToCurrentThread();
    // Every long-lived object, in its declared order: first the platform's,
    // so that the container, the device and the network settings are chosen
    // on them; the rest below. Ended in reverse when main returns, after the
    // orderly end.
    QuillmereOwner owner;
    const std::string root = platform::Container::defaultRoot(options.container);
    // One instance per container: a second one would write the same task and
    // record files. It is refused before it touches anything.
    platform::ContainerLock containerLock;
    std::string holder;
    switch (containerLock.acquire(root, holder)) {
        case platform::ContainerLock::Outcome::Held: break;
        case platform::ContainerLock::Outcome::InUse:
            std::cerr << "quillmere: the container folder " << platform::TextUtils::shownText(root) << " is in use by "
                      << platform::TextUtils::shownText(holder)
                      << "; nothing was changed" << std::endl;
            return 1;
        case platform::ContainerLock::Outcome::Failed:
            std::cerr << "quillmere: cannot use the container folder " << platform::TextUtils::shownText(root) << " ("
                      << platform::TextUtils::shownText(holder) << ")" << std::endl;
            return 1;
    }
    if (!platform::Container::setRoot(root)) {
        std::cerr << "quillmere: cannot use the container folder " << platform::TextUtils::shownText(root)
                  << std::endl;
        return 1;
    }
    chooseDevice(options.device);
    // A CA bundle to trust in place of the system's (a private CA, or the
    // test CA of a local service); certificates are verified either way.
    if (const char* caFile = std::getenv("QUILLMERE_CA_FILE"); caFile && *caFile) {
        if (!platform::FileManager::fileExistsAtPath(caFile)) {
            std::cerr << "quillmere: QUILLMERE_CA_FILE names no file; the system's CA bundle is used" << std::endl;
        } else {
            auto settings = platform::HttpClient::settings();
            settings.caFile = caFile;
            platform::HttpClient::setSettings(settings);
        }
    }
    QuitSignals::install();
    owner.installApplication();
    // The other applications of the device that Open In offers.
    if (const char* apps = std::getenv("QUILLMERE_OPEN_IN_APPS"); apps && *apps) {
        if (!platform::UIDocumentInteractionController::registerApplicationsFromSetting(apps)) {
            std::cerr << "quillmere: QUILLMERE_OPEN_IN_APPS is not of the expected form; left unset" << std::endl;
        }
    }
    // For the console tests: the reading of the saved transfers holds after
    // its first batch until the file named exists (or the way out).
    if (const char* hold = std::getenv("QUILLMERE_HOLD_SAVED_TASKS_READ"); hold && *hold) {
        CTaskCenter::setSavedTasksReadHold([path = std::string(hold)] {
            while (!platform::FileManager::fileExistsAtPath(path) && !platform::WorkerThread::currentIsCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    }
    CAppDelegate::registerDelegateClass();
    auto& application = platform::UIApplication::sharedApplication();
    // The application's request to end (an update it requires) ends the
    // console as quit does: no further command, then the orderly end below
    // with status 0.
    bool endRequested = false;
    application.setEndRequestHandler([&endRequested](int) { endRequested = true; });
    if (!application.launchWithDelegateClass(CAppDelegate::kClassName)) return 1;
    std::cout << "Quillmere: type help for the commands; end input (Ctrl-D) or press Ctrl-C to quit." << std::endl;
    int status = 0;
    {
        // The driver follows the key window, which the application put up.
        platform::UIDriver driver;
        // While the console waits for a line the main loop runs, and the
        // transfers with it; Ctrl-C or SIGTERM ends the input.
        platform::MainLoopInput input(0, [&endRequested] { return endRequested || QuitSignals::requested(); });
        std::istream in(&input);
        platform::ConsoleFrontEnd console(driver, in, std::cout);
        input.setIdleAction([&console] { console.showChanges(); });
        console.setStopRequested([&endRequested] { return endRequested; });
        for (const auto& command : kApplicationCommands) {
            if (command.action) {
                console.addCommand(command.help, [&application, action = command.action] { (application.*action)(); });
            } else {
                console.addCommandWithArgument(command.help, [&application, action = command.actionWithArgument](
                                                                 const std::string& argument) { return action(application, argument); });
            }
        }
        if (options.open) openFromOutside(application, *options.open);
        status = console.run();
    }
    application.setEndRequestHandler({});
    // No page drawing or media probe holds the end up: those processes end now.
    platform::PdfHelperClient::endAll();
    platform::MediaProbeClient::endAll();
    application.quitInOrder();
    // The owner ends the connectors, the task centre and the rest in reverse
    // order on the way out; a worker still running holds its own references.
    return status;
}
