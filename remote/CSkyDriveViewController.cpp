/*
 * Puts the target folder's id and the new folder's name into a task.
 */
#include "remote/CSkyDriveViewController.h"

void CSkyDriveBrowserTraits::setNewFolderFields(Task& task, const std::string& folder, const std::string& name) {
    task.setSkyDriveFolderID(folder);
    task.setFileOperationName(name);
}
