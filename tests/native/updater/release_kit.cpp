/*
 * Makes real release material for the updater tests by running the minisign tool and writing
 * archives with libzip. Tests usually create a scratch folder first, put a key pair and an archive
 * in it, then sign the archive and hand over the signature as text. Failures to write, sign or
 * pack throw, so a broken setup stops the test early.
 */
#include "release_kit.h"

#include <sys/wait.h>
#include <zip.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/base64.h"
#include "platform/random.h"

namespace tl::testing {

ScratchFolder::ScratchFolder() {
  path = fs::temp_directory_path() / ("tl-updater-test-" + platform::new_uuid_v4());
  fs::create_directories(path);
}

ScratchFolder::~ScratchFolder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("could not write " + file.string());
}

namespace {

void run(const std::vector<std::string>& args) {
  std::string command;
  // Each argument is wrapped in single quotes for the shell, so none may contain a single quote
  // itself. Input comes from /dev/null, so the tool cannot wait for an answer.
  for (const auto& a : args) command += "'" + a + "' ";
  command += "</dev/null >/dev/null 2>&1";
  int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("failed: " + command);
}

}  // namespace

SigningKey::SigningKey(const fs::path& folder)
    : public_file(folder / "key.pub"), secret_file(folder / "key.sec") {
  run({"minisign", "-G", "-W", "-p", public_file.string(), "-s", secret_file.string()});
}

std::string SigningKey::configured() const { return base64(read_file(public_file)); }

std::string SigningKey::sign(const fs::path& file, const std::string& trusted_comment,
                             bool legacy) const {
  // A new name for each call keeps signatures of the same file apart. The file is removed once its
  // text is read.
  const fs::path signature = file.string() + "." + platform::new_uuid_v4() + ".minisig";
  std::vector<std::string> args = {"minisign", "-S", "-s", secret_file.string(), "-m",
                                   file.string(), "-x", signature.string(), "-t", trusted_comment};
  if (legacy) args.push_back("-l");
  run(args);
  std::string text = read_file(signature);
  fs::remove(signature);
  return text;
}

void write_zip(const fs::path& file, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open");
  for (const auto& e : entries) {
    // The final 0 leaves ownership of the bytes with the caller. libzip reads them only in
    // zip_close, so entries must stay alive until then.
    zip_source_t* source = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
    zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add " + e.name);
    // Unix modes belong in the upper 16 bits of the attributes: 0100755 becomes 0x81ED0000.
    zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(e.mode) << 16);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close");
}

std::string base64(const std::string& bytes) { return platform::encode_base64(bytes); }

}  // namespace tl::testing
