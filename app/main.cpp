// The quillmere executable: starts what exists of the application and runs
// its console front end until the input ends or it is interrupted.
#include <iostream>
#include <istream>

#include "MainLoopInput.h"
#include "StartUp.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/services/RunLoop.h"
#include "platform/driver/UIDriver.h"

int main(int argc, char** argv) {
    platform::RunLoop::main().bindToCurrentThread();
    if (!StartUp::run(StartUp::containerArgument(argc, argv))) return 1;
    std::cout << "Quillmere: type help for the commands; end input (Ctrl-D) or press Ctrl-C to quit." << std::endl;
    // The driver follows the key window, which the shell will put up.
    platform::UIDriver driver;
    // While the console waits for a line the main loop runs, and the
    // transfers with it; Ctrl-C ends the input.
    MainLoopInput input(0, &StartUp::interruptRequested);
    std::istream in(&input);
    platform::ConsoleFrontEnd console(driver, in, std::cout);
    int status = console.run();
    StartUp::finish();
    return status;
}
