// tessolume-backup-file: seals and opens backup files the way export and
// import do, for the tests of the container format. The account secret comes
// in standard Base64 on standard input.
//
//   tessolume-backup-file seal ARCHIVE BACKUP OWNER   prints the header written
//   tessolume-backup-file open BACKUP OUTPUT OWNER    prints the header read
//
// A failure prints its sentence alone and exits with status 1.
#include <iostream>
#include <iterator>
#include <string>

#include "backup/container.h"
#include "backup/wipe.h"
#include "engine/bytes.h"
#include "platform/random.h"

namespace {

using namespace tl;

int fail(const std::string& sentence) {
  std::cout << sentence << "\n";
  return 1;
}

int usage() {
  std::cerr << "usage: tessolume-backup-file seal ARCHIVE BACKUP OWNER | open BACKUP OUTPUT OWNER\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return usage();
  const std::string mode = argv[1];
  if (mode != "seal" && mode != "open") return usage();

  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::string secret;
  backup::WipeOnExit wipe;
  wipe.add(input);
  wipe.add(secret);
  while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) input.pop_back();
  auto decoded = engine::decode_base64(input);
  if (!decoded) return fail("The account backup key is invalid.");
  secret = std::move(*decoded);
  wipe.add(*decoded);

  if (mode == "seal") {
    const std::string salt = platform::random_bytes(32);
    const std::string prefix = platform::random_bytes(16);
    backup::BackupHeader header;
    header.format_version = 2;
    header.bundle_id = platform::new_uuid_v4();
    header.owner = argv[4];
    header.salt = engine::encode_base64(salt);
    header.nonce_prefix = engine::encode_base64(prefix);
    header.chunk_size = backup::kBlockSize;
    auto key = backup::derive_backup_key(secret, salt);
    if (!key) return fail(key.error());
    backup::CipherKey own = *key;
    wipe.add(own);
    wipe.add(*key);
    if (auto error = backup::encrypt_backup(argv[2], argv[3], header, own, prefix))
      return fail(*error);
    std::cout << *backup::write_backup_header(header) << "\n";
    return 0;
  }

  auto header = backup::decrypt_backup(argv[2], argv[3], argv[4], secret);
  if (!header) return fail(header.error());
  auto text = backup::write_backup_header(*header);
  std::cout << text.value_or("") << "\n";
  return 0;
}
