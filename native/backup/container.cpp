/*
 * Seals a file into an encrypted container and opens it again one block at a time, so neither
 * direction holds the whole file in memory. Sealing writes the magic, header length and header
 * JSON, then encrypts each read under a nonce and associated data built from a running block
 * index. Opening checks the header, derives the key from the salt stored there and counts the same
 * index for itself, so the two loops must stay in step.
 */
#include "backup/container.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include "backup/wipe.h"
#include "engine/bytes.h"
#include "shell/files.h"
#include "shell/strict_json.h"

namespace tl::backup {
namespace {

using platform::Failure;

// The literals 32 and 24 are the sizes of CipherKey and of the array backup_nonce returns.
// libsodium reads that many bytes through bare pointers, so a mismatch must stop the build.
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 24);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kTagSize);

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u64(unsigned char* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}
std::uint32_t get_u32(const unsigned char* in) {
  return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
         std::uint32_t(in[3]) << 24;
}

// A file descriptor closed when the scope ends.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now, reporting whether the close succeeded.
  bool close() {
    int f = fd;
    // Cleared before the close, so the destructor cannot close the same number again after another
    // open has reused it.
    fd = -1;
    return f < 0 || ::close(f) == 0;
  }
};

// One read call (retried only when interrupted): the count, or -1.
ssize_t read_once(int fd, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

enum class Fill { full, short_read, failed };

// Reads exactly `size` bytes unless the file ends or a read fails first.
Fill read_exact(int fd, void* buffer, std::size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = read_once(fd, p + done, size - done);
    if (n < 0) return Fill::failed;
    if (n == 0) return Fill::short_read;
    done += static_cast<std::size_t>(n);
  }
  return Fill::full;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // A write may take only part of the data, so pointer and count advance until nothing is left.
    // A result of 0 counts as failure, since retrying it could loop forever.
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::optional<std::string> write_backup_header(const BackupHeader& header) {
  nlohmann::ordered_json j;
  j["formatVersion"] = header.format_version;
  j["bundleId"] = header.bundle_id;
  j["owner"] = header.owner;
  j["salt"] = header.salt;
  j["noncePrefix"] = header.nonce_prefix;
  j["chunkSize"] = header.chunk_size;
  try {
    return j.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<BackupHeader> read_backup_header(std::string_view text) {
  auto doc = shell::parse_json_value(text, 0, shell::Repeats::refuse);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto member = [&](const char* key) -> const nlohmann::json* {
    auto it = doc->find(key);
    return it == doc->end() ? nullptr : &*it;
  };
  const auto* version = member("formatVersion");
  const auto* chunk = member("chunkSize");
  const char* text_keys[] = {"bundleId", "owner", "salt", "noncePrefix"};
  if (!version || !chunk) return std::nullopt;
  for (const char* key : text_keys) {
    const auto* v = member(key);
    if (!v || !v->is_string()) return std::nullopt;
  }
  BackupHeader header;
  if (version->is_number_unsigned()) {
    auto v = version->get<std::uint64_t>();
    // The bound comes before the narrowing cast, because 256 would otherwise turn into version 0.
    // Fractions and negative numbers fall through to the refusal below.
    if (v > 255) return std::nullopt;
    header.format_version = static_cast<std::uint8_t>(v);
  } else if (version->is_number_integer() && version->get<std::int64_t>() == 0) {
    header.format_version = 0;  // "-0"
  } else {
    return std::nullopt;
  }
  if (chunk->is_number_unsigned()) {
    header.chunk_size = chunk->get<std::uint64_t>();
  } else if (chunk->is_number_integer() && chunk->get<std::int64_t>() == 0) {
    header.chunk_size = 0;
  } else {
    return std::nullopt;
  }
  header.bundle_id = (*doc)["bundleId"].get<std::string>();
  header.owner = (*doc)["owner"].get<std::string>();
  header.salt = (*doc)["salt"].get<std::string>();
  header.nonce_prefix = (*doc)["noncePrefix"].get<std::string>();
  return header;
}

// Runs HKDF in OpenSSL's default mode, extract then expand, to fill all 32 bytes. The same secret,
// salt and label give the same key, which lets decrypt_backup rebuild it from the salt in the
// header.
platform::Result<CipherKey> derive_backup_key(std::string_view secret, std::string_view salt) {
  CipherKey key{};
  bool ok = false;
  // OpenSSL reads an empty octet string only through a valid pointer.
  static unsigned char empty = 0;
  auto octets = [](std::string_view bytes) {
    return bytes.empty() ? &empty : const_cast<unsigned char*>(bytes_of(bytes));
  };
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  if (ctx) {
    char digest[] = "SHA256";
    // The parameters hold pointers, not copies, so the digest text and the views must live until
    // EVP_KDF_derive returns.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, octets(salt), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, octets(secret), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, octets(kBackupKeyLabel),
                                          kBackupKeyLabel.size()),
        OSSL_PARAM_construct_end()};
    ok = EVP_KDF_derive(ctx, key.data(), key.size(), params) == 1;
  }
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
  if (!ok) {
    sodium_memzero(key.data(), key.size());
    return Failure{kKeyNotDerived};
  }
  return key;
}

platform::Result<std::array<unsigned char, 24>> backup_nonce(std::string_view prefix,
                                                              std::uint64_t index) {
  // 16 prefix bytes and an 8-byte index fill the 24 exactly. Under one prefix each index gives a
  // different nonce, as the cipher requires for one key; index 1 ends in 01 and seven zero bytes.
  if (prefix.size() != 16) return Failure{kNonceInvalid};
  std::array<unsigned char, 24> nonce{};
  std::memcpy(nonce.data(), prefix.data(), 16);
  put_u64(nonce.data() + 16, index);
  return nonce;
}

// The result is the header followed by 9 bytes, type then index. Both block loops build it once
// and overwrite only that tail, so a change of layout here must also be made at their aad_tail.
std::string backup_aad(std::string_view header_bytes, std::uint8_t type, std::uint64_t index) {
  std::string aad(header_bytes);
  aad.push_back(static_cast<char>(type));
  unsigned char i[8];
  put_u64(i, index);
  aad.append(reinterpret_cast<const char*>(i), 8);
  return aad;
}

// The header's salt and prefix are only written out here, while nonce_prefix is the raw 16 bytes
// used for sealing. The caller must pass the decoded form of the header's prefix and a key derived
// from its salt, or decrypt_backup fails on the first block. An error can leave a partial file,
// which seal_backup_replacing removes.
std::optional<std::string> encrypt_backup(const std::filesystem::path& archive,
                                          const std::filesystem::path& backup,
                                          const BackupHeader& header, const CipherKey& key,
                                          std::string_view nonce_prefix) {
  CipherKey own = key;
  WipeOnExit wipe;
  wipe.add(own);

  auto header_text = write_backup_header(header);
  if (!header_text) return kHeaderInvalid;
  Fd in(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return kArchiveNotOpened;
  Fd out(::open(backup.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.fd < 0) return kBackupNotCreated;

  std::string start(kBackupMagic);
  put_u32(start, static_cast<std::uint32_t>(header_text->size()));
  start += *header_text;
  if (!write_all(out.fd, start.data(), start.size())) return kHeaderNotWritten;

  std::vector<unsigned char> plain(kBlockSize);
  std::vector<unsigned char> sealed(5 + kBlockSize + kTagSize);
  std::string aad = backup_aad(*header_text, kDataBlock, 0);
  unsigned char* aad_tail = reinterpret_cast<unsigned char*>(aad.data()) + header_text->size();
  std::uint64_t index = 0;
  for (;;) {
    // One read makes one block, and a short read just makes a shorter block. With full reads, an
    // archive of 2,500,000 bytes gives blocks of 1,048,576, 1,048,576 and 402,848, then the empty
    // final block at index 3.
    ssize_t n = read_once(in.fd, plain.data(), plain.size());
    if (n < 0) return kArchiveNotRead;
    // The end of the file still goes through encryption: the empty block carries a tag, which
    // proves to the reader that the chain ended here.
    const bool final = n == 0;
    auto nonce = backup_nonce(nonce_prefix, index);
    if (!nonce) return nonce.error();
    aad_tail[0] = final ? kFinalBlock : kDataBlock;
    put_u64(aad_tail + 1, index);
    sealed[0] = aad_tail[0];
    for (int b = 0; b < 4; ++b) sealed[1 + b] = static_cast<unsigned char>((n >> (8 * b)) & 0xff);
    unsigned long long sealed_length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(
            sealed.data() + 5, &sealed_length, plain.data(), static_cast<unsigned long long>(n),
            reinterpret_cast<const unsigned char*>(aad.data()), aad.size(), nullptr, nonce->data(),
            own.data()) != 0)
      return final ? kFinalNotEncrypted : kBlockNotEncrypted;
    if (!write_all(out.fd, sealed.data(), 5 + sealed_length))
      return final ? kNotFinalized : kBackupNotWritten;
    if (final) break;
    ++index;
  }
  sodium_memzero(plain.data(), plain.size());
  in.close();
  if (!out.close()) return kNotFinalized;
  return std::nullopt;
}

platform::Result<BackupHeader> decrypt_backup(const std::filesystem::path& backup,
                                              const std::filesystem::path& output,
                                              const std::string& expected_owner,
                                              std::string_view secret) {
  CipherKey key{};
  WipeOnExit wipe;
  wipe.add(key);

  Fd in(::open(backup.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return Failure{kBackupNotOpened};
  unsigned char magic[8];
  if (read_exact(in.fd, magic, 8) != Fill::full || std::memcmp(magic, kBackupMagic.data(), 8) != 0)
    return Failure{kNotABackup};
  unsigned char length_field[4];
  if (read_exact(in.fd, length_field, 4) != Fill::full) return Failure{kHeaderIncomplete};
  const std::uint32_t header_length = get_u32(length_field);
  if (header_length == 0 || header_length > kMaxHeaderLength) return Failure{kHeaderInvalid};
  std::string header_bytes(header_length, '\0');
  if (read_exact(in.fd, header_bytes.data(), header_length) != Fill::full)
    return Failure{kHeaderIncomplete};
  auto header = read_backup_header(header_bytes);
  if (!header) return Failure{kHeaderInvalid};
  if (header->format_version != 1 && header->format_version != 2)
    return Failure{kUnsupportedVersion};
  if (header->owner != expected_owner) return Failure{kOtherAccount};
  auto salt = engine::decode_base64(header->salt);
  if (!salt) return Failure{kSaltInvalid};
  auto prefix = engine::decode_base64(header->nonce_prefix);
  if (!prefix) return Failure{kNonceInvalid};
  auto derived = derive_backup_key(secret, *salt);
  if (!derived) return Failure{derived.error()};
  key = *derived;
  sodium_memzero(derived->data(), derived->size());

  Fd out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (out.fd < 0) return Failure{kOutputNotCreated};

  // Uses the header bytes exactly as read, not written out again from the parsed fields, so key
  // order and spacing count too. Until the first block opens, those fields are unauthenticated.
  std::string aad = backup_aad(header_bytes, 0, 0);
  unsigned char* aad_tail = reinterpret_cast<unsigned char*>(aad.data()) + header_length;
  std::vector<unsigned char> sealed;
  std::vector<unsigned char> plain;
  // The index is counted here and not stored in the file. Two swapped blocks fail because the one
  // sealed as 1 is opened with the nonce of 0. A file cut before its final block runs out at the
  // 5-byte read, so it never passes as complete.
  for (std::uint64_t index = 0;; ++index) {
    unsigned char start[5];
    if (read_exact(in.fd, start, 5) != Fill::full) return Failure{kIncomplete};
    const std::uint8_t type = start[0];
    const std::uint32_t length = get_u32(start + 1);
    // Bounds the buffers below to 1 MiB plus the tag while the length is still unauthenticated.
    // The limit is the constant, not the header's chunk_size.
    if (length > kBlockSize) return Failure{kBlockTooLarge};
    sealed.resize(std::size_t(length) + kTagSize);
    if (read_exact(in.fd, sealed.data(), sealed.size()) != Fill::full) return Failure{kIncomplete};
    auto nonce = backup_nonce(*prefix, index);
    if (!nonce) return Failure{nonce.error()};
    aad_tail[0] = type;
    put_u64(aad_tail + 1, index);
    plain.resize(length);
    unsigned long long plain_length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.data(), &plain_length, nullptr, sealed.data(), sealed.size(),
            reinterpret_cast<const unsigned char*>(aad.data()), aad.size(), nonce->data(),
            key.data()) != 0)
      return Failure{kNotAuthentic};
    // The type is acted on only after the tag has passed, as it is part of the associated data.
    // Blocks reach the output one by one, so after a later failure the file holds just the start
    // of the archive, and the caller may use it only on success.
    if (type == kDataBlock) {
      if (!write_all(out.fd, plain.data(), plain_length)) return Failure{kOutputNotWritten};
      continue;
    }
    if (type == kFinalBlock) {
      if (length != 0 || plain_length != 0) return Failure{kFinalInvalid};
      if (!out.close()) return Failure{kOutputNotWritten};
      return *header;
    }
    return Failure{kTypeInvalid};
  }
}

std::optional<std::string> seal_backup_replacing(const std::filesystem::path& archive,
                                                 const std::filesystem::path& target,
                                                 const BackupHeader& header, const CipherKey& key,
                                                 std::string_view nonce_prefix) {
  // A sibling sits in the target's folder, so the rename stays within one file system and replaces
  // the target in one step.
  auto temporary = shell::temporary_sibling(target.native());
  if (!temporary) return kBackupNotCreated;
  auto remove = [&] { ::unlink(temporary->c_str()); };
  if (auto error = encrypt_backup(archive, *temporary, header, key, nonce_prefix)) {
    remove();
    return error;
  }
  // fsync flushes the file, not just what one descriptor wrote, so a fresh read-only one serves.
  // It must come before the rename, or a crash could leave the target's name on data that never
  // reached the disk.
  Fd fd(::open(temporary->c_str(), O_RDONLY | O_CLOEXEC));
  const bool synced = fd.fd >= 0 && ::fsync(fd.fd) == 0;
  fd.close();
  if (!synced || ::rename(temporary->c_str(), target.c_str()) != 0) {
    remove();
    return kNotFinalized;
  }
  return std::nullopt;
}

}  // namespace tl::backup
