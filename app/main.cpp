// The quillmere executable: starts what exists of the application and keeps
// running until its input ends or it is interrupted.
#include <csignal>
#include <iostream>
#include <string>

int main() {
    std::signal(SIGINT, [](int) { std::_Exit(0); });
    std::cout << "Quillmere: no screens yet; end input (Ctrl-D) or press Ctrl-C to quit." << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
