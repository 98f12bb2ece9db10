/*
 * Puts a new folder's parent id and name into its task.
 */
#include "remote/CGoogleDriveViewController.h"

void CGoogleDriveBrowserTraits::setNewFolderFields(Task& task, const std::string& folder, const std::string& name) {
    task.setTargetFolderID(folder);
    task.setFileOperationName(name);
}
