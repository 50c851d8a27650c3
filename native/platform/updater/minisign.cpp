// minisign signatures on libsodium.
//
// A public-key file is two lines: an untrusted comment and the Base64 of
// "Ed", the 8-byte key identifier and the 32-byte Ed25519 key. A signature
// file is four: an untrusted comment; the Base64 of the algorithm ("Ed": the
// signature covers the file itself, "ED": it covers the file's BLAKE2b-512
// hash), the key identifier and the 64-byte signature; "trusted comment: "
// and its text; and the Base64 of the global signature, which covers the
// signature followed by the trusted comment's text.
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base64.h"
#include "platform/updater/updater.h"

namespace tl::platform {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = crypto_sign_PUBLICKEYBYTES;  // 32
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;           // 64

// Exactly `size` bytes from standard Base64.
std::optional<std::string> base64_exact(std::string_view text, std::size_t size) {
  auto bytes = decode_base64(text);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

// The lines of a text (a final line end is optional; "\r\n" counts as one).
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t at = text.find('\n', start);
    std::string line(text.substr(start, at == std::string_view::npos ? std::string_view::npos
                                                                       : at - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return lines;
}

struct PublicKey {
  std::string key_id;  // 8 bytes
  std::string key;     // 32 bytes
};

std::optional<PublicKey> read_public_key(const std::string& configured) {
  if (configured.size() != 152) return std::nullopt;
  auto file = decode_base64(configured);
  if (!file) return std::nullopt;
  auto lines = lines_of(*file);
  if (lines.size() != 2 || lines[0].rfind("untrusted comment:", 0) != 0) return std::nullopt;
  auto raw = base64_exact(lines[1], 2 + kKeyIdBytes + kPublicKeyBytes);
  if (!raw || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
  return PublicKey{raw->substr(2, kKeyIdBytes), raw->substr(2 + kKeyIdBytes)};
}

struct Signature {
  bool prehashed = false;
  std::string key_id;
  std::string signature;
  std::string trusted_comment;
  std::string global_signature;
};

std::optional<Signature> read_signature(const std::string& text) {
  auto lines = lines_of(text);
  if (lines.size() != 4 || lines[0].rfind("untrusted comment:", 0) != 0) return std::nullopt;
  auto raw = base64_exact(lines[1], 2 + kKeyIdBytes + kSignatureBytes);
  if (!raw) return std::nullopt;
  Signature s;
  if (raw->compare(0, 2, "ED") == 0) {
    s.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") != 0) {
    return std::nullopt;
  }
  s.key_id = raw->substr(2, kKeyIdBytes);
  s.signature = raw->substr(2 + kKeyIdBytes);
  constexpr std::string_view prefix = "trusted comment: ";
  if (lines[2].rfind(prefix, 0) != 0) return std::nullopt;
  s.trusted_comment = lines[2].substr(prefix.size());
  auto global = base64_exact(lines[3], kSignatureBytes);
  if (!global) return std::nullopt;
  s.global_signature = *global;
  return s;
}

bool verify_detached(const std::string& signature, const unsigned char* message,
                     std::size_t length, const std::string& key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     message, length,
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// BLAKE2b-512 of a file, read in pieces.
std::optional<std::array<unsigned char, 64>> file_blake2b(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  crypto_generichash_state state;
  std::array<unsigned char, 64> digest{};
  crypto_generichash_init(&state, nullptr, 0, digest.size());
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    auto got = in.gcount();
    if (got > 0)
      crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(got));
  }
  if (in.bad()) return std::nullopt;
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

// The signature over the file's own bytes (the legacy form), the file mapped.
bool verify_whole_file(const std::filesystem::path& file, const std::string& signature,
                       const std::string& key) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) {
      ok = verify_detached(signature, reinterpret_cast<const unsigned char*>(""), 0, key);
    } else {
      void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        ok = verify_detached(signature, static_cast<const unsigned char*>(map), size, key);
        munmap(map, size);
      }
    }
  }
  ::close(fd);
  return ok;
}

// The trusted comment names "version:" and the release's version as one of
// its blank-separated words.
bool names_version(const std::string& comment, const std::string& version) {
  std::istringstream words(comment);
  std::string word;
  while (words >> word)
    if (word == "version:" + version) return true;
  return false;
}

}  // namespace

std::optional<std::string> verify_minisign_file(const std::filesystem::path& file,
                                                const std::string& signature_text,
                                                const std::string& pubkey,
                                                const std::string& version) {
  const std::string invalid = kUpdateSignatureInvalid;
  if (sodium_init() < 0) return invalid;
  auto key = read_public_key(pubkey);
  auto signature = read_signature(signature_text);
  if (!key || !signature || signature->key_id != key->key_id) return invalid;
  if (signature->prehashed) {
    auto digest = file_blake2b(file);
    if (!digest || !verify_detached(signature->signature, digest->data(), digest->size(), key->key))
      return invalid;
  } else if (!verify_whole_file(file, signature->signature, key->key)) {
    return invalid;
  }
  std::string global = signature->signature + signature->trusted_comment;
  if (!verify_detached(signature->global_signature,
                       reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                       key->key))
    return invalid;
  if (!names_version(signature->trusted_comment, version)) return invalid;
  return std::nullopt;
}

}  // namespace tl::platform
