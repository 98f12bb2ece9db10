#pragma once
#include "platform/services/RunLoop.h"

// The main-thread rule at an entry point of a screen (or of another object
// whose state belongs to the main thread), named by its class and function:
// a call from another thread ends the process with that name
// (RunLoop::requireMainThread).
#define QUILL_MAIN_THREAD(owner) ::platform::RunLoop::requireMainThread(owner, __func__)
