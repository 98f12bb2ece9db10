#pragma once
#include <optional>
#include <string>

// The application's start-up and exit steps, in the order the application
// delegate runs them, as far as the subsystems that take part exist.
class StartUp {
public:
    // The value of "--container FOLDER" (or "--container=FOLDER"); nothing
    // when the option is absent.
    static std::optional<std::string> containerArgument(int argc, char** argv);

    // Chooses the container, makes the stored records readable, installs the
    // failure hook that saves the task lists and the interrupt handler, and
    // runs the first-start work (the saved tasks come back and the waiting
    // ones start). Runs on the main thread, which must be bound. Answers
    // false, with a message on standard error, when the container cannot be
    // made.
    static bool run(const std::optional<std::string>& container);

    // True once the user interrupted the application (SIGINT).
    static bool interruptRequested();

    // On the way out: saves the unfinished tasks and empties the temporary
    // folder.
    static void finish();
};
