/*
 * Implements Blowfish together with a salted key schedule that replaces the cipher's own tables.
 * The constructor loads the starting tables, expandState rewrites them under a key and optional
 * data, and encipher encrypts with whatever they hold at that moment, so the order of the expand
 * calls determines the output.
 */
#include "Common/ImportExportKey/Blowfish.h"

#include "Common/ImportExportKey/BlowfishTables.h"

#include <cstring>

namespace keykit {

Blowfish::Blowfish() {
    std::memcpy(p_, kBlowfishInitP, sizeof p_);
    std::memcpy(s_, kBlowfishInitS, sizeof s_);
}

// current persists between calls, so a stream continues where it stopped; with no data the word is
// 0.
uint32_t Blowfish::streamToWord(const uint8_t* data, size_t dataBytes, size_t& current) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        if (current >= dataBytes) current = 0;
        word = (word << 8) | (dataBytes ? data[current] : 0u);
        ++current;
    }
    return word;
}

uint32_t Blowfish::f(uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xff]) ^ s_[2][(x >> 8) & 0xff]) + s_[3][x & 0xff];
}

void Blowfish::encipher(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= p_[i];
        r ^= f(l);
        r ^= p_[i + 1];
        l ^= f(r);
    }
    l ^= p_[16];
    r ^= p_[17];
    left = r;
    right = l;
}

void Blowfish::encryptWords(uint32_t* words, size_t blocks) const {
    for (size_t i = 0; i < blocks; ++i) encipher(words[2 * i], words[2 * i + 1]);
}

void Blowfish::expandState(const uint8_t* data, size_t dataBytes, const uint8_t* key, size_t keyBytes) {
    size_t j = 0;
    for (auto& word : p_) word ^= streamToWord(key, keyBytes, j);

    j = 0;
    uint32_t l = 0, r = 0;
    auto next = [&](uint32_t& a, uint32_t& b) {
        if (dataBytes) {
            a ^= streamToWord(data, dataBytes, j);
            b ^= streamToWord(data, dataBytes, j);
        }
        encipher(a, b);
    };
    // l, r and j run on from P into the S boxes, and each pair is encrypted under tables already
    // partly replaced. 64 bytes of data last for 8 of the 9 P pairs, then start over.
    for (int i = 0; i < 18; i += 2) {
        next(l, r);
        p_[i] = l;
        p_[i + 1] = r;
    }
    for (auto& box : s_) {
        for (int k = 0; k < 256; k += 2) {
            next(l, r);
            box[k] = l;
            box[k + 1] = r;
        }
    }
}

void Blowfish::expand0State(const uint8_t* key, size_t keyBytes) { expandState(nullptr, 0, key, keyBytes); }

}  // namespace keykit
