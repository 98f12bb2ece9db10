#include "Common/ImportExportKey/KeyMaterial.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/param_build.h>

namespace keykit {
namespace {

std::string sizeError(const std::string& allowed) {
    return std::string(KeyMaterial::kUnsupportedKeySize) + ": this key is larger than the supported " + allowed;
}

// pairwise: let OpenSSL check that the halves match (used for EC, whose
// check has no size or exponent policy; RSA and DSA are checked by hand).
platform::EvpPkey fromParams(const char* type, OSSL_PARAM_BLD* build, bool pairwise, std::string& error) {
    platform::OsslParam params(OSSL_PARAM_BLD_to_param(build));
    platform::EvpPkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1) {
        ERR_clear_error();
        error = "Invalid key data";
        return {};
    }
    platform::EvpPkey key(raw);
    if (!pairwise) return key;
    platform::EvpPkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_pairwise_check(check.get()) != 1) {
        ERR_clear_error();
        error = "Private key does not match public key";
        return {};
    }
    return key;
}

}  // namespace

platform::EvpPkey KeyMaterial::rsa(const BIGNUM* n, const BIGNUM* e, const BIGNUM* d, const BIGNUM* p, const BIGNUM* q,
                         std::string& error) {
    if (!n || !e || !d || !p || !q || BN_is_zero(p) || BN_is_zero(q)) {
        error = "Invalid key data";
        return {};
    }
    if (BN_num_bits(n) > kMaxRsaModulusBits || BN_num_bits(e) > kMaxRsaExponentBits) {
        error = sizeError("RSA modulus of at most " + std::to_string(kMaxRsaModulusBits) +
                          " bits and a public exponent of at most " + std::to_string(kMaxRsaExponentBits) + " bits");
        return {};
    }
    // Every secret part lies below the modulus; the work below is then bounded by its size.
    if (BN_cmp(d, n) >= 0 || BN_cmp(p, n) >= 0 || BN_cmp(q, n) >= 0) {
        error = "Invalid key data";
        return {};
    }
    // The CRT values are derived here rather than trusted from the file.
    platform::BnCtx bnctx(BN_CTX_secure_new());
    platform::Bignum p1(BN_dup(p)), q1(BN_dup(q)), dmp1(BN_secure_new()), dmq1(BN_secure_new());
    platform::Bignum iqmp(bnctx ? BN_mod_inverse(nullptr, q, p, bnctx.get()) : nullptr);
    if (!bnctx || !p1 || !q1 || !dmp1 || !dmq1 || !iqmp || !BN_sub_word(p1.get(), 1) || !BN_sub_word(q1.get(), 1) ||
        !BN_mod(dmp1.get(), d, p1.get(), bnctx.get()) || !BN_mod(dmq1.get(), d, q1.get(), bnctx.get())) {
        ERR_clear_error();
        error = "Invalid key data";
        return {};
    }
    platform::OsslParamBld build(OSSL_PARAM_BLD_new());
    if (!build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_D, d) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get())) {
        error = "Invalid key data";
        return {};
    }
    // n = p q, and d undoes e on a test value.
    platform::Bignum product(BN_new()), two(BN_new()), cipher(BN_new()), plain(BN_new());
    if (!product || !two || !cipher || !plain || !BN_mul(product.get(), p, q, bnctx.get()) ||
        BN_cmp(product.get(), n) != 0 || !BN_set_word(two.get(), 2) ||
        !BN_mod_exp(cipher.get(), two.get(), e, n, bnctx.get()) ||
        !BN_mod_exp(plain.get(), cipher.get(), d, n, bnctx.get()) || BN_cmp(plain.get(), two.get()) != 0) {
        ERR_clear_error();
        error = "Private key does not match public key";
        return {};
    }
    return fromParams("RSA", build.get(), false, error);
}

platform::EvpPkey KeyMaterial::dsa(const BIGNUM* p, const BIGNUM* q, const BIGNUM* g, const BIGNUM* y, const BIGNUM* x,
                         std::string& error) {
    if (p && q && (BN_num_bits(p) > kMaxDsaPBits || BN_num_bits(q) > kMaxDsaQBits)) {
        error = sizeError("DSA prime of at most " + std::to_string(kMaxDsaPBits) + " bits and a subgroup of at most " +
                          std::to_string(kMaxDsaQBits) + " bits");
        return {};
    }
    // g and y lie below p and the secret below q, which bounds the exponentiation below.
    if (p && q && g && y && x && (BN_cmp(g, p) >= 0 || BN_cmp(y, p) >= 0 || BN_cmp(x, q) >= 0)) {
        error = "Invalid key data";
        return {};
    }
    platform::OsslParamBld build(OSSL_PARAM_BLD_new());
    if (!p || !q || !g || !y || !x || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_P, p) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_Q, q) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_FFC_G, g) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PUB_KEY, y) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, x)) {
        error = "Invalid key data";
        return {};
    }
    platform::BnCtx bnctx(BN_CTX_secure_new());
    platform::Bignum derived(BN_new());
    if (!bnctx || !derived || BN_is_zero(p) || !BN_mod_exp(derived.get(), g, x, p, bnctx.get()) ||
        BN_cmp(derived.get(), y) != 0) {
        ERR_clear_error();
        error = "Private key does not match public key";
        return {};
    }
    return fromParams("DSA", build.get(), false, error);
}

platform::EvpPkey KeyMaterial::ec(const std::string& sshCurve, const Bytes& point, const BIGNUM* priv, std::string& error) {
    const char* group = sshCurve == "nistp256"   ? "prime256v1"
                        : sshCurve == "nistp384" ? "secp384r1"
                        : sshCurve == "nistp521" ? "secp521r1"
                                                 : nullptr;
    if (!group) {
        error = "Unsupported elliptic curve";
        return {};
    }
    platform::OsslParamBld build(OSSL_PARAM_BLD_new());
    if (!priv || point.empty() || !build ||
        !OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) ||
        !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv)) {
        error = "Invalid key data";
        return {};
    }
    return fromParams("EC", build.get(), true, error);
}

platform::EvpPkey KeyMaterial::ed25519(const Bytes& seed, const Bytes& publicKey, std::string& error) {
    if (seed.size() != 32) {
        error = "Invalid key data";
        return {};
    }
    platform::EvpPkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!key) {
        ERR_clear_error();
        error = "Invalid key data";
        return {};
    }
    Bytes derived, ignored;
    if (!publicKey.empty() && (!ed25519Parts(key.get(), derived, ignored) || derived != publicKey)) {
        error = "Private key does not match public key";
        return {};
    }
    return key;
}

bool KeyMaterial::ed25519Parts(EVP_PKEY* key, Bytes& publicKey, Bytes& seed) {
    size_t pubLen = 32, privLen = 32;
    publicKey.assign(32, 0);
    seed.assign(32, 0);
    if (EVP_PKEY_get_raw_public_key(key, publicKey.data(), &pubLen) != 1 ||
        EVP_PKEY_get_raw_private_key(key, seed.data(), &privLen) != 1 || pubLen != 32 || privLen != 32) {
        ERR_clear_error();
        OPENSSL_cleanse(seed.data(), seed.size());
        return false;
    }
    return true;
}

}  // namespace keykit
