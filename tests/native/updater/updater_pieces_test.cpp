// The updater's pieces: versions, the manifest, minisign signatures, the
// archive and the swap of the installation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/updater/updater.h"
#include "release_kit.h"

namespace tl::platform {
namespace {

using testing::ScratchFolder;
using testing::SigningKey;
using testing::ZipEntry;
namespace fs = std::filesystem;

// ---- versions ------------------------------------------------------------------------

TEST(UpdateVersionTest, ComparesAsSemanticVersions) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Numbers compare as numbers, so 1.0.10 is above 1.0.9 and alpha.2 is below alpha.10. A
  // pre-release is below its release, a longer pre-release is above its own beginning, and numeric
  // parts are below words. Build data after the plus sign does not count.
  const Case cases[] = {
      {"1.0.5", "1.0.5", 0},       {"1.0.6", "1.0.5", 1},       {"1.0.10", "1.0.9", 1},
      {"2.0.0-beta", "2.0.0", -1}, {"2.0.0-beta", "1.9.9", 1},  {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.2", "1.0.0-alpha.10", -1}, {"1.0.0-1", "1.0.0-alpha", -1},
      {"1.0.5+build.7", "1.0.5", 0}, {"10.0.0", "9.99.99", 1},
  };
  for (const auto& c : cases) {
    auto a = parse_semantic_version(c.a);
    auto b = parse_semantic_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    // Both directions are checked for exact values, so the comparison must return -1, 0 or 1 and
    // not just a number with the right sign.
    EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_versions(*b, *a), -c.order) << c.b << " vs " << c.a;
  }
  // Exactly three numbers are required, without leading zeros, a prefix or spaces. A dash or plus
  // sign must be followed by something, and a numeric pre-release part may not start with zero
  // either, as in "1.0.5-01".
  for (const char* invalid : {"1.0", "1", "", "1.0.5.1", "01.0.5", "1.0.x", "v1.0.5", "1.0.5-",
                              "1.0.5-01", "1..5", " 1.0.5", "1.0.5+", "-1.0.5"})
    EXPECT_FALSE(parse_semantic_version(invalid)) << invalid;
}

// ---- the manifest ----------------------------------------------------------------------

std::string manifest(const std::string& version, const std::string& extra = "") {
  // The extra text is placed between two members, so it must be empty or end with a comma.
  return R"({"version":")" + version + R"(",)" + extra +
         R"("platforms":{"linux-x86_64":{"url":"https://localhost/r.zip","signature":"sig"},)"
         R"("darwin-aarch64":{"url":"https://localhost/m.zip","signature":"x"}}})";
}

TEST(UpdateManifestTest, OffersOnlyANewerReleaseForThisPlatform) {
  // A readable manifest without a suitable release is a success with an empty value, not an error.
  // That holds for an equal version, an older one, and a newer one that has no entry for the
  // platform.
  auto none = read_update_manifest(manifest("1.0.5"), "1.0.5", kUpdatePlatform);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_FALSE(*read_update_manifest(manifest("1.0.4"), "1.0.5", kUpdatePlatform));
  EXPECT_FALSE(*read_update_manifest(manifest("1.0.6"), "1.0.5", "windows-x86_64"));

  auto release = read_update_manifest(
      manifest("1.0.6", R"("notes":"Faster.","publishedAt":"2026-03-01T23:30:00-05:00",)"), "1.0.5",
      kUpdatePlatform);
  ASSERT_TRUE(release && *release);
  EXPECT_EQ((*release)->version, "1.0.6");
  EXPECT_EQ((*release)->notes, "Faster.");
  EXPECT_EQ((*release)->published_at, "2026-03-01T23:30:00-05:00");
  EXPECT_EQ((*release)->url, "https://localhost/r.zip");
  EXPECT_EQ((*release)->signature, "sig");

  // Notes given as null and a publication date left out altogether both read as no value.
  auto bare = read_update_manifest(manifest("1.0.6", R"("notes":null,)"), "1.0.5", kUpdatePlatform);
  ASSERT_TRUE(bare && *bare);
  EXPECT_FALSE((*bare)->notes);
  EXPECT_FALSE((*bare)->published_at);
}

TEST(UpdateManifestTest, RefusesWhatIsNotAWellFormedManifest) {
  // Several of these would look like "nothing newer" to a lenient reader, for example a version of
  // "1.0" or an empty platforms object without a version. They must be errors instead. A repeated
  // version member is refused because a parser could silently keep either one, and a plain http
  // address is refused even when the rest is complete.
  const std::string refused[] = {
      "",
      "[]",
      "not json",
      R"({"platforms":{}})",
      R"({"version":"1.0","platforms":{}})",
      R"({"version":1.1,"platforms":{}})",
      R"({"version":"1.0.6"})",
      R"({"version":"1.0.6","platforms":[]})",
      R"({"version":"1.0.6","notes":5,"platforms":{}})",
      R"({"version":"1.0.6","platforms":{"linux-x86_64":{"url":"https://h/r.zip"}}})",
      R"({"version":"1.0.6","platforms":{"linux-x86_64":{"url":"http://h/r.zip","signature":"s"}}})",
      R"({"version":"1.0.6","version":"9.0.0","platforms":{}})",
      manifest("1.0.6") + " trailing",
  };
  for (const auto& text : refused) {
    auto result = read_update_manifest(text, "1.0.5", kUpdatePlatform);
    EXPECT_FALSE(result) << text;
    if (!result) {
      EXPECT_EQ(result.error(), kUpdateManifestInvalid);
    }
  }
}

// ---- signatures ------------------------------------------------------------------------

// Flips one bit of the character at `at` of line `line` of a signature file,
// keeping it a Base64 character where it was one.
std::string flip(std::string text, int line, std::size_t at) {
  std::size_t start = 0;
  for (int i = 0; i < line; ++i) start = text.find('\n', start) + 1;
  char& c = text[start + at];
  // An A becomes B and any other character becomes A, so the character is certain to change and
  // the text still decodes as Base64.
  c = c == 'A' ? 'B' : 'A';
  return text;
}

// Holds one file and two independent key pairs. The second pair serves to show that a well-formed
// signature or key is refused when it does not belong to the other side.
class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch.path / "a");
    fs::create_directories(scratch.path / "b");
    key = std::make_unique<SigningKey>(scratch.path / "a");
    other = std::make_unique<SigningKey>(scratch.path / "b");
    file = scratch.path / "release.zip";
    testing::write_file(file, std::string(300000, 'r') + "release bytes");
  }
  ScratchFolder scratch;
  std::unique_ptr<SigningKey> key, other;
  fs::path file;
};

TEST_F(SignatureTest, AcceptsPrehashedAndLegacySignatures) {
  // The version stands between tabs here and before a space in the next test, so it must be found
  // as a separate item with either separator.
  const std::string comment = "timestamp:1767225600\tversion:1.0.6\tfile:release.zip";
  for (bool legacy : {false, true}) {
    const std::string signature = key->sign(file, comment, legacy);
    // The second line starts with the Base64 form of the two algorithm letters: "Ed" gives RW for
    // a legacy signature, "ED" gives RU for a prehashed one. This makes sure that the tool really
    // produced both kinds.
    EXPECT_EQ(signature.substr(signature.find('\n') + 1, 2), legacy ? "RW" : "RU") << legacy;
    EXPECT_EQ(verify_minisign_file(file, signature, key->configured(), "1.0.6"), std::nullopt)
        << "legacy " << legacy;
  }
}

TEST_F(SignatureTest, RefusesEveryAlteration) {
  const std::string good = key->sign(file, "version:1.0.6 file:release.zip");
  const std::string legacy = key->sign(file, "version:1.0.6", true);
  const fs::path altered = scratch.path / "altered.zip";
  std::string bytes = testing::read_file(file);
  // Only the lowest bit of one byte changes and the length stays the same, so nothing but the
  // content can give the file away.
  bytes[1000] ^= 1;
  testing::write_file(altered, bytes);
  const std::string trusted_line = "trusted comment: version:1.0.6 file:release.zip";
  // The line searched for must match the comment signed above word for word. Otherwise find()
  // returns npos and replace() throws.
  auto with_comment = [&](const std::string& line) {
    std::string text = good;
    text.replace(text.find(trusted_line), trusted_line.size(), line);
    return text;
  };
  std::string pubkey_short = key->configured();
  // 148 is a multiple of four, so the shortened text still consists of whole Base64 groups, 111
  // bytes in all. The refusal then has to come from the key's length and not from broken encoding.
  pubkey_short.resize(148);

  struct Case {
    const char* what;
    fs::path file;
    std::string signature;
    std::string pubkey;
    std::string version;
  };
  const Case cases[] = {
      {"a flipped byte in the file", altered, good, key->configured(), "1.0.6"},
      {"a flipped byte in the file, legacy", altered, legacy, key->configured(), "1.0.6"},
      {"a changed trusted comment", file,
       with_comment("trusted comment: version:1.0.6 file:release.zap"), key->configured(), "1.0.6"},
      {"a newer version written into the comment", file,
       with_comment("trusted comment: version:1.0.7 file:release.zip"), key->configured(), "1.0.7"},
      {"a flipped global signature", file, flip(good, 3, 10), key->configured(), "1.0.6"},
      {"a flipped file signature", file, flip(good, 1, 30), key->configured(), "1.0.6"},
      {"another key", file, good, other->configured(), "1.0.6"},
      {"another key's signature", file, other->sign(file, "version:1.0.6"), key->configured(),
       "1.0.6"},
      {"another version in the comment", file, key->sign(file, "version:1.0.5"),
       key->configured(), "1.0.6"},
      {"a version that only begins alike", file, key->sign(file, "version:1.0.60"),
       key->configured(), "1.0.6"},
      {"no version in the comment", file, key->sign(file, "timestamp:1 file:release.zip"),
       key->configured(), "1.0.6"},
      {"a wrong-length key", file, good, pubkey_short, "1.0.6"},
      {"no key", file, good, "", "1.0.6"},
      {"text that is no signature", file, "this is not a signature\n", key->configured(), "1.0.6"},
      {"an empty signature", file, "", key->configured(), "1.0.6"},
      {"a missing file", scratch.path / "missing.zip", good, key->configured(), "1.0.6"},
  };
  // One error text covers all cases, including a missing file and unreadable input, so callers
  // need not tell them apart.
  for (const auto& c : cases)
    EXPECT_EQ(verify_minisign_file(c.file, c.signature, c.pubkey, c.version),
              std::optional<std::string>(kUpdateSignatureInvalid))
        << c.what;
}

// ---- the archive -----------------------------------------------------------------------

// Every file and folder below `root`, by relative name.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing root gives an empty list instead of an exception.
  if (!fs::exists(root, ec)) return names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    names.push_back(fs::relative(e.path(), root).string());
  // Directory iteration has no fixed order, so the names are sorted to compare with a written
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UnpackReleaseTest, UnpacksFoldersFilesAndExecBits) {
  ScratchFolder scratch;
  const fs::path zip = scratch.path / "r.zip";
  // The archive has an entry for the bin folder but none for share, so the parents of a file must
  // be created when needed. The leading "./" in the last name must disappear from the result.
  testing::write_zip(zip, {{"bin/", "", 040755},
                           {"bin/tessolume", "#!/bin/sh\n", 0100755},
                           {"share/tessolume/engines/engine.py", "print()\n", 0100644},
                           {"./share/tessolume/readme.txt", "hello", 0100600}});
  const fs::path into = scratch.path / "fresh";
  ASSERT_EQ(unpack_release(zip, into), std::nullopt);
  EXPECT_EQ(tree(into), (std::vector<std::string>{"bin", "bin/tessolume", "share", "share/tessolume",
                                                   "share/tessolume/engines",
                                                   "share/tessolume/engines/engine.py",
                                                   "share/tessolume/readme.txt"}));
  // The execute bit has to follow the archive: mode 0100755 sets it for the owner, 0100600 does
  // not.
  struct stat st {};
  ASSERT_EQ(stat((into / "bin/tessolume").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  ASSERT_EQ(stat((into / "share/tessolume/readme.txt").c_str(), &st), 0);
  EXPECT_FALSE(st.st_mode & S_IXUSR);
  EXPECT_EQ(testing::read_file(into / "bin/tessolume"), "#!/bin/sh\n");
}

TEST(UnpackReleaseTest, RefusesEscapesLinksAndSpecialFilesLeavingNothing) {
  struct Case {
    const char* what;
    ZipEntry entry;
  };
  // The first three entries have the default mode of a regular file, so only their names can cause
  // the refusal. "a/../../x" starts inside the target but ends one level above it. The last three
  // have harmless names, and their file type bits are the reason.
  const Case cases[] = {
      {"a parent name", {"../x", "escape"}},
      {"an absolute name", {"/abs", "escape"}},
      {"a parent inside the name", {"a/../../x", "escape"}},
      {"a link", {"bin/link", "/etc/passwd", 0120777}},
      {"a named pipe", {"bin/fifo", "", 010644}},
      {"a device", {"bin/dev", "", 020644}},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    const fs::path zip = scratch.path / "r.zip";
    // A good entry first, so that something was written before the refusal.
    testing::write_zip(zip, {{"bin/tessolume", "#!/bin/sh\n", 0100755}, c.entry});
    const fs::path into = scratch.path / "stage" / "fresh";
    // The target's parent exists beforehand and must survive, while the target itself must be gone
    // after a refusal.
    fs::create_directories(into.parent_path());
    EXPECT_EQ(unpack_release(zip, into), std::optional<std::string>(kUpdateInstallFailed)) << c.what;
    EXPECT_FALSE(fs::exists(into)) << c.what;
    // The whole scratch folder is listed, so a file that escaped the target, such as stage/x from
    // "../x", would be noticed.
    EXPECT_EQ(tree(scratch.path), (std::vector<std::string>{"r.zip", "stage"})) << c.what;
  }
}

TEST(UnpackReleaseTest, RefusesWhatIsNoArchive) {
  ScratchFolder scratch;
  // The text starts with the two letters of a ZIP file but has no archive structure, so looking at
  // the beginning alone would not be enough.
  testing::write_file(scratch.path / "r.zip", "PK but not really");
  EXPECT_EQ(unpack_release(scratch.path / "r.zip", scratch.path / "fresh"),
            std::optional<std::string>(kUpdateInstallFailed));
  EXPECT_FALSE(fs::exists(scratch.path / "fresh"));
}

// ---- the swap --------------------------------------------------------------------------

TEST(ReplaceInstallationTest, SwapsRollsBackAndNeverTouchesABuildTree) {
  ScratchFolder scratch;
  const fs::path prefix = scratch.path / "tessolume";
  fs::create_directories(prefix / "bin");
  testing::write_file(prefix / "bin/tessolume", "old");
  // The new tree lies beside the installation, in the same folder, so it can be moved into place
  // by renaming.
  const fs::path fresh = scratch.path / ".tessolume.update";
  fs::create_directories(fresh / "bin");
  testing::write_file(fresh / "bin/tessolume", "new");
  ASSERT_EQ(replace_installation(prefix, fresh), std::nullopt);
  EXPECT_EQ(testing::read_file(prefix / "bin/tessolume"), "new");
  // The listing shows that the new tree was moved rather than copied, and that the old
  // installation was not left under another name.
  EXPECT_EQ(tree(scratch.path), (std::vector<std::string>{"tessolume", "tessolume/bin",
                                                           "tessolume/bin/tessolume"}));

  // The second rename fails (no fresh tree): the old installation comes back.
  EXPECT_EQ(replace_installation(prefix, scratch.path / "missing"),
            std::optional<std::string>(kUpdateInstallFailed));
  // The first swap installed "new", so this is the content that a rollback has to bring back.
  EXPECT_EQ(testing::read_file(prefix / "bin/tessolume"), "new");
  // The three names are the prefix, its bin folder and the executable. A leftover backup would
  // raise the count.
  EXPECT_EQ(tree(scratch.path).size(), 3u);

  // A build tree stays as it is, and the unpacked tree goes.
  testing::write_file(prefix / "CMakeCache.txt", "CMAKE_HOME_DIRECTORY");
  // The first swap moved the earlier tree away, so another one is needed here.
  fs::create_directories(fresh / "bin");
  EXPECT_TRUE(is_build_tree(prefix));
  EXPECT_EQ(replace_installation(prefix, fresh), std::optional<std::string>(kUpdateBuildTree));
  EXPECT_EQ(testing::read_file(prefix / "bin/tessolume"), "new");
  // The refused tree is removed by the call itself, so a caller has nothing to clean up.
  EXPECT_FALSE(fs::exists(fresh));
}

}  // namespace
}  // namespace tl::platform
