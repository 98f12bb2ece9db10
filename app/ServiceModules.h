#pragma once

// Installs one module per service (FTP, FTPS, SFTP, SMB, Dropbox, Box,
// Google Drive, OneDrive, website) with the browser maker of each cloud
// service, before the application launches: every task file then reads back
// as its service's class, and every task finds its connector.
void installServiceModules();
