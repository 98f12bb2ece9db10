#pragma once

// SIGINT and SIGTERM ask the application to quit: the handler only sets a
// flag, which the console's input polls.
class QuitSignals {
public:
    static void install();
    static bool requested();
};
