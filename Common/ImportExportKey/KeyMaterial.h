#pragma once
#include <string>
#include <string_view>

#include <openssl/bn.h>
#include <openssl/evp.h>

#include "Common/ImportExportKey/SSHWire.h"
#include "platform/services/OpenSslHandles.h"

namespace keykit {

// Builds OpenSSL keys from the parts that SSH key files store, and checks that
// the private and public halves belong together. On failure each answers an
// empty pointer and sets error.
//
// The sizes a key file may ask for are bounded before any arithmetic, so a
// hostile file cannot hold the importing thread: larger keys than these are
// refused with kUnsupportedKeySize.
class KeyMaterial {
public:
    static constexpr int kMaxRsaModulusBits = 16384;
    static constexpr int kMaxRsaExponentBits = 64;
    static constexpr int kMaxDsaPBits = 3072;
    static constexpr int kMaxDsaQBits = 256;
    static constexpr std::string_view kUnsupportedKeySize = "Unsupported key size";

    static platform::EvpPkey rsa(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, const BIGNUM* p, const BIGNUM* q,
                       std::string& error);
    static platform::EvpPkey dsa(const BIGNUM* p, const BIGNUM* q, const BIGNUM* g, const BIGNUM* y, const BIGNUM* x,
                       std::string& error);
    // sshCurve is the curve's SSH name ("nistp256", "nistp384", "nistp521");
    // point the public point in uncompressed form.
    static platform::EvpPkey ec(const std::string& sshCurve, const Bytes& point, const BIGNUM* priv, std::string& error);
    // seed: the 32-byte private key; publicKey, when not empty, must match it.
    static platform::EvpPkey ed25519(const Bytes& seed, const Bytes& publicKey, std::string& error);

    // The raw public and private (seed) halves of an ed25519 key.
    static bool ed25519Parts(EVP_PKEY* key, Bytes& publicKey, Bytes& seed);
};

}  // namespace keykit
