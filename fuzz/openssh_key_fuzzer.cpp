// OpenSSH key text (PEM, PKCS#8 or OpenSSH's own format), loaded by the key kit.
#include "KeyKitInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillfuzz::loadKeyText(data, size, &SSHKeyKit::loadOpenSSHKey);
    return 0;
}
