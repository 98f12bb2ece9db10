#pragma once
#include "platform/services/LayerHooks.h"
#include "transfer/TaskProgressHooks.h"

#include <memory>

// What the transfer layer reaches of the screens above it, installed once by
// the application's owner at start-up (tests install their own).
struct TransferHooks : platform::LayerHooks<TransferHooks> {
    // The progress screen: a row per listed task. Until one is installed no
    // rows exist and the task centre's calls to it do nothing.
    std::shared_ptr<TaskProgressScreen> progressScreen;
};
