"""A second, independent implementation of the ".tlbackup" container, for
tests: a writer and a reader on PyNaCl (XChaCha20-Poly1305) and
cryptography (HKDF-SHA256).

    magic "TLBAK001" | u32 L | L header bytes (compact JSON)
    blocks: u8 type (1 data, 2 final) | u32 P | P + 16 sealed bytes
    nonce(i) = prefix (16 bytes) + u64 i
    aad(i)   = header bytes as in the file + type byte + u64 i

The one thing shared with the application is the key label.
"""

import base64
import json
import os
import struct

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from nacl import bindings

LABEL = b"tessolume project backup key 1"
MAGIC = b"TLBAK001"
BLOCK = 1048576
DATA, FINAL = 1, 2


class BackupError(Exception):
    pass


def derive_key(secret, salt):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=LABEL).derive(secret)


def nonce(prefix, index):
    return prefix + struct.pack("<Q", index)


def aad(header_bytes, block_type, index):
    return header_bytes + bytes([block_type]) + struct.pack("<Q", index)


def seal(key, prefix, header_bytes, block_type, index, plain):
    return bindings.crypto_aead_xchacha20poly1305_ietf_encrypt(
        plain, aad(header_bytes, block_type, index), nonce(prefix, index), key)


def header_text(header):
    return json.dumps(header, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def new_header(owner, salt=None, prefix=None, bundle_id="0f6a64c2-3d0e-4a7b-9a51-2c8d3e4f5a6b",
               version=2):
    salt = os.urandom(32) if salt is None else salt
    prefix = os.urandom(16) if prefix is None else prefix
    return {
        "formatVersion": version,
        "bundleId": bundle_id,
        "owner": owner,
        "salt": base64.b64encode(salt).decode(),
        "noncePrefix": base64.b64encode(prefix).decode(),
        "chunkSize": BLOCK,
    }


def blocks_of(plain, size=BLOCK):
    return [plain[i:i + size] for i in range(0, len(plain), size)]


def write_backup(plain, secret, header, header_bytes=None, chunks=None, salt=None, prefix=None):
    """The whole backup file for `plain`. `header_bytes` replaces the
    serialised header as it stands in the file; `salt` and `prefix` replace
    the decoded values (for headers that do not decode)."""
    hb = header_text(header) if header_bytes is None else header_bytes
    salt = base64.b64decode(header["salt"]) if salt is None else salt
    prefix = base64.b64decode(header["noncePrefix"]) if prefix is None else prefix
    key = derive_key(secret, salt)
    out = bytearray(MAGIC + struct.pack("<I", len(hb)) + hb)
    chunks = blocks_of(plain) if chunks is None else chunks
    for i, chunk in enumerate(chunks):
        out += raw_block(DATA, len(chunk), seal(key, prefix, hb, DATA, i, chunk))
    out += raw_block(FINAL, 0, seal(key, prefix, hb, FINAL, len(chunks), b""))
    return bytes(out)


def raw_block(block_type, length, sealed):
    return bytes([block_type]) + struct.pack("<I", length) + sealed


def strict_b64(text):
    if len(text) % 4:
        raise ValueError("not padded")
    raw = base64.b64decode(text, validate=True)
    if base64.b64encode(raw).decode() != text:
        raise ValueError("not canonical")
    return raw


def parse(data):
    """The header bytes, the header and the blocks [(type, length, sealed)]
    of a complete file; also checks the layout every block must have."""
    if data[:8] != MAGIC:
        raise BackupError("magic")
    (length,) = struct.unpack("<I", data[8:12])
    hb = data[12:12 + length]
    pos = 12 + length
    blocks = []
    while True:
        block_type = data[pos]
        (p,) = struct.unpack("<I", data[pos + 1:pos + 5])
        sealed = data[pos + 5:pos + 5 + p + 16]
        if len(sealed) != p + 16:
            raise BackupError("cut")
        blocks.append((block_type, p, sealed))
        pos += 5 + p + 16
        if block_type == FINAL:
            return hb, json.loads(hb), blocks


def read_backup(data, secret, owner):
    """The plain bytes and the header of a backup made for `owner`."""
    hb, header, blocks = parse(data)
    if header["owner"] != owner:
        raise BackupError("owner")
    key = derive_key(secret, strict_b64(header["salt"]))
    prefix = strict_b64(header["noncePrefix"])
    plain = bytearray()
    for i, (block_type, p, sealed) in enumerate(blocks):
        opened = bindings.crypto_aead_xchacha20poly1305_ietf_decrypt(
            sealed, aad(hb, block_type, i), nonce(prefix, i), key)
        if len(opened) != p:
            raise BackupError("length")
        if block_type == FINAL:
            if p or i != len(blocks) - 1:
                raise BackupError("final")
        elif block_type != DATA:
            raise BackupError("type")
        plain += opened
    return bytes(plain), header


def read_backup_file(path, secret, owner):
    with open(path, "rb") as f:
        return read_backup(f.read(), secret, owner)


