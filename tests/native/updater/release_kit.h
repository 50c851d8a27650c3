// Release material made at test time: a minisign key pair (the minisign
// tool, no password), signed files and ZIP archives with chosen entries.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tl::testing {

namespace fs = std::filesystem;

// A fresh temporary folder, removed when the object goes.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  fs::path path;
};

std::string read_file(const fs::path& file);
void write_file(const fs::path& file, const std::string& bytes);

// A key pair in `folder`: key.pub / key.sec.
struct SigningKey {
  explicit SigningKey(const fs::path& folder);
  fs::path public_file, secret_file;
  // The public key as the configuration holds it (Base64 of the file).
  std::string configured() const;
  // The text of a signature file of `file`, with this trusted comment;
  // `legacy` signs the file itself instead of its BLAKE2b hash.
  std::string sign(const fs::path& file, const std::string& trusted_comment, bool legacy = false) const;
};

// One entry of a test archive.
struct ZipEntry {
  std::string name;
  std::string bytes;  // a link's target for a link
  unsigned mode = 0100644;  // Unix type and permission bits
};
void write_zip(const fs::path& file, const std::vector<ZipEntry>& entries);

std::string base64(const std::string& bytes);

}  // namespace tl::testing
