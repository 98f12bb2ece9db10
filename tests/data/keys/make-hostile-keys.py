#!/usr/bin/env python3
"""Writes the hostile key fixtures of this folder (see README.md).

Each file is small and well formed up to the one thing that is wrong with it;
the PuTTY files carry a correct MAC (the pass phrase is empty), so a reader
gets past the MAC to the key's numbers. The numbers are made from a counter
through SHA-256, so running this again writes the same bytes.

    python3 tests/data/keys/make-hostile-keys.py
"""
import base64
import hashlib
import hmac
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def string(b):
    if isinstance(b, str):
        b = b.encode()
    return struct.pack(">I", len(b)) + b


def mpint(v):
    if v == 0:
        return string(b"")
    raw = v.to_bytes((v.bit_length() + 7) // 8, "big")
    if raw[0] & 0x80:
        raw = b"\0" + raw
    return string(raw)


def number(bits, label):
    """A number of exactly `bits` bits, odd, made from the label."""
    out = b""
    counter = 0
    while len(out) * 8 < bits:
        out += hashlib.sha256(f"{label}:{counter}".encode()).digest()
        counter += 1
    v = int.from_bytes(out, "big") >> (len(out) * 8 - bits)
    return v | (1 << (bits - 1)) | 1


def lines(b):
    text = base64.b64encode(b).decode()
    return [text[i:i + 64] for i in range(0, len(text), 64)]


def putty(name, algorithm, public_blob, private_blob, comment="hostile fixture"):
    encryption = "none"
    mac_key = hashlib.sha1(b"putty-private-key-file-mac-key").digest()
    data = string(algorithm) + string(encryption) + string(comment) + string(public_blob) + string(private_blob)
    mac = hmac.new(mac_key, data, hashlib.sha1).hexdigest()
    pub, priv = lines(public_blob), lines(private_blob)
    text = [f"PuTTY-User-Key-File-2: {algorithm}", f"Encryption: {encryption}", f"Comment: {comment}",
            f"Public-Lines: {len(pub)}", *pub, f"Private-Lines: {len(priv)}", *priv, f"Private-MAC: {mac}"]
    with open(os.path.join(HERE, name), "w") as f:
        f.write("\r\n".join(text) + "\r\n")


def rsa(name, modulus_bits, exponent, n_is_product=False):
    """With n_is_product, n is p q (neither need be prime): a reader without a
    size bound then gets past its n = p q test into the exponentiations."""
    p, q = number(modulus_bits // 2, name + ":p"), number(modulus_bits // 2, name + ":q")
    n = p * q if n_is_product else number(modulus_bits, name + ":n")
    d, iqmp = number(modulus_bits - 8, name + ":d"), number(modulus_bits // 2 - 8, name + ":iqmp")
    putty(name, "ssh-rsa", string("ssh-rsa") + mpint(exponent) + mpint(n),
          mpint(d) + mpint(p) + mpint(q) + mpint(iqmp))


def dsa(name, p_bits, q_bits):
    p, q = number(p_bits, name + ":p"), number(q_bits, name + ":q")
    g, y = number(p_bits - 8, name + ":g"), number(p_bits - 8, name + ":y")
    x = number(q_bits - 8, name + ":x")
    putty(name, "ssh-dss", string("ssh-dss") + mpint(p) + mpint(q) + mpint(g) + mpint(y), mpint(x))


def openssh_rounds(name, source, rounds):
    """The source key (aes256-ctr + bcrypt) with its bcrypt rounds replaced."""
    with open(os.path.join(HERE, source)) as f:
        body = [line for line in f.read().splitlines() if not line.startswith("-----")]
    blob = bytearray(base64.b64decode("".join(body)))
    at = len(b"openssh-key-v1\0")
    for _ in range(2):  # cipher and kdf names
        at += 4 + struct.unpack(">I", blob[at:at + 4])[0]
    at += 4  # kdf options length
    salt_length = struct.unpack(">I", blob[at:at + 4])[0]
    at += 4 + salt_length
    blob[at:at + 4] = struct.pack(">I", rounds)
    text = base64.b64encode(bytes(blob)).decode()
    with open(os.path.join(HERE, name), "w") as f:
        f.write("-----BEGIN OPENSSH PRIVATE KEY-----\n")
        f.write("".join(text[i:i + 70] + "\n" for i in range(0, len(text), 70)))
        f.write("-----END OPENSSH PRIVATE KEY-----\n")


rsa("rsa-putty-v2-modulus-too-large.ppk", 16392, 65537, n_is_product=True)
rsa("rsa-putty-v2-modulus-at-limit.ppk", 16384, 65537)
rsa("rsa-putty-v2-exponent-too-large.ppk", 2048, (1 << 64) + 1)
dsa("dsa-putty-v2-prime-too-large.ppk", 3080, 256)
dsa("dsa-putty-v2-subgroup-too-large.ppk", 3072, 264)
openssh_rounds("ed25519-openssh-too-many-rounds.key", "ed25519-openssh-encrypted.key", 4294967295)
