#pragma once
#include <optional>
#include <string>

// The application's start-up, background and exit steps, in the order the
// application delegate runs them, as far as the subsystems that take part
// exist.
class StartUp {
public:
    // How long the end of the application waits for the transfer workers.
    static constexpr double kWorkerEndSeconds = 3.0;
    // The notification posted, after the other two, when the background time
    // runs out; the service it ends has no connector yet.
    static constexpr const char* kSambarExitNotificationName = "Sambar Exit Thread!";

    // The value of "--container FOLDER" (or "--container=FOLDER"); nothing
    // when the option is absent.
    static std::optional<std::string> containerArgument(int argc, char** argv);

    // Chooses the container, makes the stored records readable, installs the
    // failure hook that saves the task lists and the quit handlers (SIGINT,
    // SIGTERM), and runs the first-start work (the saved tasks come back and
    // the waiting ones start). Runs on the main thread, which must be bound.
    // Answers false, with a message on standard error, when the container
    // cannot be made.
    static bool run(const std::optional<std::string>& container);

    // True once the user asked the application to quit (SIGINT or SIGTERM).
    static bool interruptRequested();

    // The application goes to the background: the task lists are saved and
    // the export copies no pending upload needs are removed.
    static void enterBackground();
    // The background time has run out: the three exit notifications are
    // posted, which end the SFTP, FTPS and file-sharing workers; their tasks
    // fail, keeping what they transferred.
    static void backgroundTimeExpired();

    // The orderly end: no task starts any more, every transfer worker is told
    // to stop (the exit notifications and the FTP quit flag), the main loop
    // turns while they end (a worker may wait for a report to be taken), for
    // at most kWorkerEndSeconds; then the task lists are saved and the
    // temporary folder is emptied. Answers whether every worker ended: when
    // one did not, the caller must leave without destroying static objects
    // (std::_Exit), which that worker may still use.
    static bool finish();
};
