#pragma once
#include <memory>
#include <string>

#include <openssl/bn.h>
#include <openssl/evp.h>

#include "Common/ImportExportKey/SSHWire.h"

namespace keykit {

struct PKeyDeleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyDeleter>;

struct BignumDeleter {
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
using BignumPtr = std::unique_ptr<BIGNUM, BignumDeleter>;

// Builds OpenSSL keys from the parts that SSH key files store, and checks that
// the private and public halves belong together. On failure each answers an
// empty pointer and sets error.
class KeyMaterial {
public:
    static PKeyPtr rsa(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, const BIGNUM* p, const BIGNUM* q,
                       std::string& error);
    static PKeyPtr dsa(const BIGNUM* p, const BIGNUM* q, const BIGNUM* g, const BIGNUM* y, const BIGNUM* x,
                       std::string& error);
    // sshCurve is the curve's SSH name ("nistp256", "nistp384", "nistp521");
    // point the public point in uncompressed form.
    static PKeyPtr ec(const std::string& sshCurve, const Bytes& point, const BIGNUM* priv, std::string& error);
    // seed: the 32-byte private key; publicKey, when not empty, must match it.
    static PKeyPtr ed25519(const Bytes& seed, const Bytes& publicKey, std::string& error);

    // The raw public and private (seed) halves of an ed25519 key.
    static bool ed25519Parts(EVP_PKEY* key, Bytes& publicKey, Bytes& seed);
};

}  // namespace keykit
