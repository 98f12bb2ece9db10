#pragma once
#include <string>

#include "support/TestContainer.h"

namespace keytest {

inline constexpr const char* kPass = "keykit-pass";

// A path of a committed key fixture.
std::string fixture(const std::string& name);
// Copies a fixture (or writes text) into folder under name; answers the path.
std::string copyFixture(const std::string& name, const std::string& folder, const std::string& as = {});
std::string writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);

// Runs "ssh-keygen -y" on a private key and answers "type base64" of the
// public key it derives, or empty when ssh-keygen refuses the key.
std::string sshKeygenPublicKey(const std::string& keyPath, const std::string& passphrase);
// "type base64" of the public key stored in a PuTTY key file.
std::string puttyPublicKey(const std::string& ppkPath);

}  // namespace keytest
