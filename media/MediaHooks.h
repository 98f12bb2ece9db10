#pragma once
#include "media/CLocalPhotoViewController.h"
#include "platform/services/LayerHooks.h"

// What the media screens reach of what the owner puts together, installed
// once by the application's owner at start-up (tests install their own). A
// missing hook does nothing.
struct MediaHooks : platform::LayerHooks<MediaHooks> {
    // The grid of a chosen album. Until one is installed the choice is only
    // logged and nothing opens.
    CLocalPhotoViewController::AlbumContentsMaker albumContents;
};
