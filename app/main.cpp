// The quillmere executable: starts what exists of the application and runs
// its console front end until the input ends or it is interrupted.
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "platform/ConsoleFrontEnd.h"
#include "platform/RunLoop.h"
#include "platform/UIDriver.h"

int main() {
    std::signal(SIGINT, [](int) { std::_Exit(0); });
    platform::RunLoop::main().bindToCurrentThread();
    std::cout << "Quillmere: type help for the commands; end input (Ctrl-D) or press Ctrl-C to quit." << std::endl;
    // The driver follows the key window, which the shell will put up.
    platform::UIDriver driver;
    platform::ConsoleFrontEnd console(driver, std::cin, std::cout);
    return console.run();
}
