#pragma once
// Owning handles of OpenSSL.
#include "platform/services/OwnedHandle.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

namespace platform {

// OpenSSL
using Bio = OwnedHandle<BIO, BIO_free_all>;
using Bignum = OwnedHandle<BIGNUM, BN_clear_free>;
using BnCtx = OwnedHandle<BN_CTX, BN_CTX_free>;
using EvpPkey = OwnedHandle<EVP_PKEY, EVP_PKEY_free>;
using EvpPkeyCtx = OwnedHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using EvpCipherCtx = OwnedHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using EvpMdCtx = OwnedHandle<EVP_MD_CTX, EVP_MD_CTX_free>;
using OsslParam = OwnedHandle<OSSL_PARAM, OSSL_PARAM_free>;
using OsslParamBld = OwnedHandle<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using X509Cert = OwnedHandle<X509, X509_free>;
using X509Store = OwnedHandle<X509_STORE, X509_STORE_free>;
using X509StoreCtx = OwnedHandle<X509_STORE_CTX, X509_STORE_CTX_free>;

}  // namespace platform
