/*
 * Checks PEM files and text through OpenSSL and finds importable key files in Documents. The
 * checks share one path: the bytes go into a memory BIO, readBlocks copies out the PEM blocks, and
 * the caller judges the list and then wipes the block data. getPrivateKey and getPublicKey read
 * straight from a C file instead. OpenSSL's error queue is emptied after use so that stale errors
 * do not reach later calls.
 */
#include "Common/ImportExportKey/CKeyFileImport.h"

#include "core/NSStringExtension.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OpenSslHandles.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/TextUtils.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>

namespace {

// Refuses every pass-phrase request, so OpenSSL never asks on the terminal.
int refusePassphrase(char*, int, int, void*) { return -1; }

// Makes the cipher names in PEM headers resolvable. OpenSSL ignores repeated initialization, so it
// may be called before each check.
void loadAllAlgorithms() {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS,
                        nullptr);
}

struct PemBlock {
    std::string name;
    std::string header;
    std::vector<unsigned char> data;
};

// Every PEM block of bio, and whether each header named a known cipher
// (a refused header stops the reading).
std::vector<PemBlock> readBlocks(BIO* bio, bool& headersOk) {
    std::vector<PemBlock> blocks;
    headersOk = true;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        // End of input and a malformed block both end the loop here, so blocks read before a
        // damaged one are kept.
        if (PEM_read_bio(bio, &name, &header, &data, &length) != 1) break;
        blocks.push_back({name, header ? header : "", std::vector<unsigned char>(data, data + length)});
        OPENSSL_free(name);
        OPENSSL_free(header);
        // The body can be key material, so OpenSSL's copy is cleared and not just freed once the
        // vector has its own.
        OPENSSL_clear_free(data, static_cast<size_t>(length));
        if (!blocks.back().header.empty()) {
            EVP_CIPHER_INFO cipher;
            // The block with the refused header is already in the list, so a caller that cares
            // must look at headersOk as well as the count.
            if (PEM_get_EVP_CIPHER_INFO(blocks.back().header.data(), &cipher) != 1) {
                headersOk = false;
                break;
            }
        }
    }
    ERR_clear_error();
    return blocks;
}

void wipe(std::vector<PemBlock>& blocks) {
    for (auto& b : blocks) OPENSSL_cleanse(b.data.data(), b.data.size());
}

// Far larger than any PEM file; a larger file is not read.
constexpr size_t kMaxPemFileBytes = 1 << 20;

// The PEM blocks of the file at path; nothing when it cannot be read.
std::optional<std::vector<PemBlock>> readBlocksOfFile(const std::string& path, bool& headersOk) {
    auto bytes = platform::FileManager::readFile(path, kMaxPemFileBytes);
    if (!bytes) return std::nullopt;
    // The BIO reads bytes in place, so the buffer may be wiped only after readBlocks has finished.
    // The size limit keeps the cast to int in range.
    platform::Bio bio(BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size())));
    std::optional<std::vector<PemBlock>> blocks;
    if (bio) blocks = readBlocks(bio.get(), headersOk);
    OPENSSL_cleanse(bytes->data(), bytes->size());
    return blocks;
}

}  // namespace

CKeyFileImport& CKeyFileImport::shareKeyImport() {
    return *platform::InstanceOwner::shared<CKeyFileImport>();
}

bool CKeyFileImport::supportKeyFileType(const std::string& ext) {
    auto types = supportedKeyFileTypes();
    return std::find(types.begin(), types.end(), ext) != types.end();
}

std::optional<std::string> CKeyFileImport::syncronizedKeyFileOnDocPath() {
    const std::string documents = platform::Container::documentsPath();
    for (const auto& name : platform::FileManager::contentsOfDirectory(documents).value_or(std::vector<std::string>{})) {
        const std::string path = documents + "/" + name;
        auto attributes = platform::FileManager::attributesOfItem(path);
        if (!attributes || attributes->type != platform::FileType::regular) continue;
        std::string ext = platform::TextUtils::pathExtension(name);
        // supportKeyFileType compares exactly, so lowering here is what lets "PRI_KEY" match.
        // Taking unsigned char keeps tolower's argument in its defined range.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (supportKeyFileType(ext)) return path;
    }
    return std::nullopt;
}

int32_t CKeyFileImport::importPrivateKeyToPathNewName(const std::string&, const std::string&, std::string&) {
    return 0;
}

int32_t CKeyFileImport::importPublicKeyToPathNewName(const std::string&, const std::string&, std::string&) {
    return 0;
}

bool CKeyFileImport::checkCryptionOfKeyFile(const std::string& path) {
    loadAllAlgorithms();
    bool headersOk = true;
    auto blocks = readBlocksOfFile(path, headersOk);
    if (!blocks) return false;
    bool encrypted = false;
    for (auto& block : *blocks) {
        if (block.header.empty()) continue;
        EVP_CIPHER_INFO cipher;
        if (PEM_get_EVP_CIPHER_INFO(block.header.data(), &cipher) != 1) continue;
        long length = static_cast<long>(block.data.size());
        // Decryption needs a pass phrase that refusePassphrase denies, so a failure here marks the
        // block as encrypted. Blocks without a header were passed over and do not affect the
        // answer.
        if (PEM_do_header(&cipher, block.data.data(), &length, &refusePassphrase, nullptr) != 1) encrypted = true;
    }
    wipe(*blocks);
    ERR_clear_error();
    return encrypted;
}

bool CKeyFileImport::checkPrivateKey(const std::string& path) {
    bool headersOk = true;
    auto blocks = readBlocksOfFile(path, headersOk);
    if (!blocks) return false;
    // The name is matched in part, so "RSA PRIVATE KEY" and "OPENSSH PRIVATE KEY" pass as well as
    // the bare form.
    bool ok = blocks->size() == 1 && (*blocks)[0].name.find("PRIVATE KEY") != std::string::npos;
    wipe(*blocks);
    return ok;
}

bool CKeyFileImport::validPrivateKeyContent(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    loadAllAlgorithms();
    platform::Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) return false;
    bool headersOk = true;
    auto blocks = readBlocks(bio.get(), headersOk);
    // Unlike checkPrivateKey, this weighs the header check but not the block's name. Empty text
    // gives zero blocks and so false.
    bool ok = headersOk && blocks.size() == 1;
    wipe(blocks);
    return ok;
}

std::shared_ptr<EVP_PKEY> CKeyFileImport::getPrivateKey(const std::string& path) {
    platform::CFile file(std::fopen(path.c_str(), "r"));
    // A file that does not open and a key that cannot be read both leave key null. Without the
    // callback, OpenSSL's default would ask on the terminal.
    platform::EvpPkey key(file ? PEM_read_PrivateKey(file.get(), nullptr, &refusePassphrase, nullptr) : nullptr);
    if (!key) ERR_print_errors_fp(stderr);
    ERR_clear_error();
    return nullptr;
}

std::shared_ptr<EVP_PKEY> CKeyFileImport::getPublicKey(const std::string& path) {
    platform::CFile file(std::fopen(path.c_str(), "r"));
    platform::X509Cert certificate(file ? PEM_read_X509(file.get(), nullptr, &refusePassphrase, nullptr) : nullptr);
    // X509_get_pubkey hands over a reference of its own, so key is released separately from
    // certificate.
    platform::EvpPkey key(certificate ? X509_get_pubkey(certificate.get()) : nullptr);
    if (!key) ERR_print_errors_fp(stderr);
    ERR_clear_error();
    return nullptr;
}

std::optional<std::string> CKeyFileImport::createUniqueDirectoryWithParentPath(const std::string& path) {
    if (!platform::FileManager::isDirectory(path)) return std::nullopt;
    // A fresh GUID keeps the folder from clashing with one made earlier.
    std::string folder = path + "/" + NSStringExtension::stringWithGUUID();
    if (!platform::FileManager::createDirectory(folder, true)) return std::nullopt;
    return folder;
}
