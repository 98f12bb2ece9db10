// The quillmere executable: starts what exists of the application and runs
// its console front end until the input ends or it is asked to quit.
#include <cstdlib>
#include <iostream>
#include <istream>

#include "MainLoopInput.h"
#include "StartUp.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/RunLoop.h"

int main(int argc, char** argv) {
    platform::RunLoop::main().bindToCurrentThread();
    if (!StartUp::run(StartUp::containerArgument(argc, argv))) return 1;
    std::cout << "Quillmere: type help for the commands; end input (Ctrl-D) or press Ctrl-C to quit." << std::endl;
    int status = 0;
    {
        // The driver follows the key window, which the shell will put up.
        platform::UIDriver driver;
        // While the console waits for a line the main loop runs, and the
        // transfers with it; Ctrl-C or SIGTERM ends the input.
        MainLoopInput input(0, &StartUp::interruptRequested);
        std::istream in(&input);
        platform::ConsoleFrontEnd console(driver, in, std::cout);
        console.addCommand("background", "send the application to the background", &StartUp::enterBackground);
        console.addCommand("expire", "let the background time run out", &StartUp::backgroundTimeExpired);
        status = console.run();
    }
    if (!StartUp::finish()) {
        // A worker is still running: the static objects it may use (the
        // connectors, the task centre) must not be destroyed under it. What
        // had to be saved is saved.
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(status);
    }
    return status;
}
