#include "Common/ImportExportKey/CKeyFileImport.h"

#include "core/NSStringExtension.h"
#include "platform/services/Container.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// Refuses every pass-phrase request, so OpenSSL never asks on the terminal.
int refusePassphrase(char*, int, int, void*) { return -1; }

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
        if (PEM_read_bio(bio, &name, &header, &data, &length) != 1) break;
        blocks.push_back({name, header ? header : "", std::vector<unsigned char>(data, data + length)});
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_clear_free(data, static_cast<size_t>(length));
        if (!blocks.back().header.empty()) {
            EVP_CIPHER_INFO cipher;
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

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

CKeyFileImport& CKeyFileImport::shareKeyImport() {
    static CKeyFileImport instance;
    return instance;
}

bool CKeyFileImport::supportKeyFileType(const std::string& ext) {
    auto types = supportedKeyFileTypes();
    return std::find(types.begin(), types.end(), ext) != types.end();
}

std::optional<std::string> CKeyFileImport::syncronizedKeyFileOnDocPath() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::Container::documentsPath(), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::string ext = entry.path().extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (supportKeyFileType(ext)) return entry.path().string();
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
    if (!exists(path)) return false;
    loadAllAlgorithms();
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (!bio) {
        ERR_clear_error();
        return false;
    }
    bool headersOk = true;
    auto blocks = readBlocks(bio, headersOk);
    BIO_free(bio);
    bool encrypted = false;
    for (auto& block : blocks) {
        if (block.header.empty()) continue;
        EVP_CIPHER_INFO cipher;
        if (PEM_get_EVP_CIPHER_INFO(block.header.data(), &cipher) != 1) continue;
        long length = static_cast<long>(block.data.size());
        if (PEM_do_header(&cipher, block.data.data(), &length, &refusePassphrase, nullptr) != 1) encrypted = true;
    }
    wipe(blocks);
    ERR_clear_error();
    return encrypted;
}

bool CKeyFileImport::checkPrivateKey(const std::string& path) {
    if (!exists(path)) return false;
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (!bio) {
        ERR_clear_error();
        return false;
    }
    bool headersOk = true;
    auto blocks = readBlocks(bio, headersOk);
    BIO_free(bio);
    bool ok = blocks.size() == 1 && blocks[0].name.find("PRIVATE KEY") != std::string::npos;
    wipe(blocks);
    return ok;
}

bool CKeyFileImport::validPrivateKeyContent(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    loadAllAlgorithms();
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (!bio) return false;
    bool headersOk = true;
    auto blocks = readBlocks(bio, headersOk);
    BIO_free(bio);
    bool ok = headersOk && blocks.size() == 1;
    wipe(blocks);
    return ok;
}

std::shared_ptr<void> CKeyFileImport::getPrivateKey(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    EVP_PKEY* key = file ? PEM_read_PrivateKey(file, nullptr, &refusePassphrase, nullptr) : nullptr;
    if (file) std::fclose(file);
    if (!key) ERR_print_errors_fp(stderr);
    EVP_PKEY_free(key);
    ERR_clear_error();
    return nullptr;
}

std::shared_ptr<void> CKeyFileImport::getPublicKey(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    X509* certificate = file ? PEM_read_X509(file, nullptr, &refusePassphrase, nullptr) : nullptr;
    if (file) std::fclose(file);
    EVP_PKEY* key = certificate ? X509_get_pubkey(certificate) : nullptr;
    if (!key) ERR_print_errors_fp(stderr);
    EVP_PKEY_free(key);
    X509_free(certificate);
    ERR_clear_error();
    return nullptr;
}

std::optional<std::string> CKeyFileImport::createUniqueDirectoryWithParentPath(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::string folder = path + "/" + NSStringExtension::stringWithGUUID();
    if (!std::filesystem::create_directories(folder, ec)) return std::nullopt;
    return folder;
}
