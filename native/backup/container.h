// The ".tlbackup" container: a plain header naming the owner, the key
// salt and the nonce prefix, then a chain of sealed blocks of at most 1 MiB
// ending in an empty final block. Every block's nonce and associated data
// bind it to its index, its type and the header bytes as they stand in the
// file, so a reordered, dropped, cut or edited part fails authentication.
//
// Layout (integers little-endian):
//   "TLBAK001" | u32 header length L (1..65,536) | L bytes of compact header JSON
//   blocks: u8 type (1 data, 2 final) | u32 plain length P (<= 1 MiB, 0 in the
//           final block) | P + 16 bytes of XChaCha20-Poly1305 output
//   nonce i = 16 prefix bytes | u64 i;  associated data i = header | type | u64 i
//   cipher key = HKDF-SHA256(salt, account backup secret, kBackupKeyLabel), 32 bytes
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tl::backup {

// The info text of the key derivation. Changing it makes every existing
// backup unreadable: it must stay these 30 ASCII bytes in every build.
inline constexpr std::string_view kBackupKeyLabel = "tessolume project backup key 1";
static_assert(kBackupKeyLabel.size() == 30);

inline constexpr std::string_view kBackupMagic = "TLBAK001";
inline constexpr std::uint32_t kMaxHeaderLength = 65536;
inline constexpr std::uint32_t kBlockSize = 1048576;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::uint8_t kDataBlock = 1;
inline constexpr std::uint8_t kFinalBlock = 2;

using CipherKey = std::array<unsigned char, 32>;

struct BackupHeader {
  std::uint8_t format_version = 2;
  std::string bundle_id;
  std::string owner;
  std::string salt;          // standard Base64
  std::string nonce_prefix;  // standard Base64
  std::uint64_t chunk_size = kBlockSize;
};

// The header as compact JSON in its fixed key order (formatVersion,
// bundleId, owner, salt, noncePrefix, chunkSize); nothing when a text is not
// valid UTF-8.
std::optional<std::string> write_backup_header(const BackupHeader& header);
// The header of `text`: one JSON object with the six members of their types
// in any order, unknown members ignored, no member given twice, only JSON
// white space after it. Nothing otherwise.
std::optional<BackupHeader> read_backup_header(std::string_view text);

platform::Result<CipherKey> derive_backup_key(std::string_view secret, std::string_view salt);
platform::Result<std::array<unsigned char, 24>> backup_nonce(std::string_view prefix,
                                                              std::uint64_t index);
std::string backup_aad(std::string_view header_bytes, std::uint8_t type, std::uint64_t index);

// Seals the file at `archive` into a backup at `backup` (created or
// truncated). Nothing on success, else the sentence.
std::optional<std::string> encrypt_backup(const std::filesystem::path& archive,
                                          const std::filesystem::path& backup,
                                          const BackupHeader& header, const CipherKey& key,
                                          std::string_view nonce_prefix);

// encrypt_backup into a temporary file beside `target` (named as
// shell::atomic_write names its files), renamed over the target after the
// final block; on failure the temporary file is removed and an earlier file
// at the target stays as it was.
std::optional<std::string> seal_backup_replacing(const std::filesystem::path& archive,
                                                 const std::filesystem::path& target,
                                                 const BackupHeader& header, const CipherKey& key,
                                                 std::string_view nonce_prefix);

// Checks the backup at `backup`, derives its key from `secret`, and writes
// the plain file to `output` (created or truncated) as the blocks open.
platform::Result<BackupHeader> decrypt_backup(const std::filesystem::path& backup,
                                              const std::filesystem::path& output,
                                              const std::string& expected_owner,
                                              std::string_view secret);

inline constexpr const char* kHeaderInvalid = "The backup header is invalid.";
inline constexpr const char* kArchiveNotOpened = "The temporary project archive could not be read.";
inline constexpr const char* kBackupNotCreated = "The backup file could not be created.";
inline constexpr const char* kHeaderNotWritten = "The backup header could not be written.";
inline constexpr const char* kArchiveNotRead = "The project archive could not be read.";
inline constexpr const char* kBlockNotEncrypted = "A backup block could not be encrypted.";
inline constexpr const char* kBackupNotWritten = "The encrypted backup could not be written.";
inline constexpr const char* kFinalNotEncrypted = "The backup final block could not be encrypted.";
inline constexpr const char* kNotFinalized = "The backup could not be finalized.";
inline constexpr const char* kNonceInvalid = "The backup nonce is invalid.";
inline constexpr const char* kKeyNotDerived = "The backup key could not be derived.";
inline constexpr const char* kBackupNotOpened = "The selected backup could not be opened.";
inline constexpr const char* kNotABackup = "This is not a valid Tessolume backup.";
inline constexpr const char* kHeaderIncomplete = "The backup header is incomplete.";
inline constexpr const char* kUnsupportedVersion =
    "This backup was created by an unsupported Tessolume version.";
inline constexpr const char* kOtherAccount = "This backup belongs to a different Tessolume account.";
inline constexpr const char* kSaltInvalid = "The backup salt is invalid.";
inline constexpr const char* kOutputNotCreated = "A temporary import file could not be created.";
inline constexpr const char* kIncomplete = "The backup is incomplete or damaged.";
inline constexpr const char* kBlockTooLarge = "The backup block is too large.";
inline constexpr const char* kNotAuthentic = "The backup is damaged or cannot be opened by this account.";
inline constexpr const char* kOutputNotWritten = "The decrypted project archive could not be written.";
inline constexpr const char* kFinalInvalid = "The backup final block is invalid.";
inline constexpr const char* kTypeInvalid = "The backup block type is invalid.";

}  // namespace tl::backup
