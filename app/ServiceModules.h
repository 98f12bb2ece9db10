#pragma once
#include <string>

// Installs one module per service (FTP, FTPS, SFTP, SMB, the cloud services
// with their screen halves and browser makers, website downloads), before
// the application launches: every task file then reads back as its
// service's class, every task finds its connector, and the screens find the
// cloud services' rows. A new cloud service is one line here.
void installServiceModules();

// The lines --help gives the cloud services' settings, from their modules.
std::string serviceSettingsHelp();
