// A PuTTY key file, loaded by the key kit.
#include "KeyKitInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillfuzz::loadKeyText(data, size, &SSHKeyKit::loadPuTTYKey);
    return 0;
}
