/*
 * Fills a new-folder record with the parent folder's id and the name.
 */
#include "remote/CBoxViewController.h"

void CBoxBrowserTraits::setNewFolderFields(Task& task, const std::string& folder, const std::string& name) {
    task.setTargetFolderID(folder);
    task.setFileOperationName(name);
}
