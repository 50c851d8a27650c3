/*
 * Exercises create_project_zip, the step that packs local projects into one zip, with real files
 * on disk. The fixture stores projects in an offline sandbox and zips them; Python's zipfile then
 * lists the result, so a reader independent of the writer judges it. Success is std::nullopt, and
 * a failure is the sentence to show. The tests pin entry order and attributes, the removal of
 * machine paths, which previews are taken, and the size limits, and one table checks the
 * overflow-proof sum of entry sizes.
 */
#include "backup/archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "backup_support.h"
#include "engine/bytes.h"
#include "platform/random.h"

namespace tl::backup {
namespace {

using namespace testing;
using projects::LocalProjectSummary;
using projects::testing::ProjectSandbox;
using projects::testing::read_file;
using projects::testing::summary;
using projects::testing::write_file;

// The leading 0 and 1 decide the sort order: kPreviewA comes before kPreviewB. The previews test
// writes them in reverse, so an archive that merely followed creation order could not be relied on
// to pass.
constexpr const char* kPreviewA =
    "0aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-project-metrics-v3.ttf";
constexpr const char* kPreviewB =
    "1bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb-project-metrics-v3.ttf";

class ArchiveTest : public ::testing::Test {
 protected:
  ProjectSandbox box{ProjectSandbox::Mode::offline};
  // A test that calls zip more than once targets this same path each time.
  fs::path archive = box.root / "archive.zip";

  LocalProjectSummary add(const std::string& name, std::uint64_t updated_at,
                          const std::string& font_file = "GlyphsUnitTestSans.glyphs") {
    // A fresh id for each project keeps two of the same name in separate folders. The returned
    // summary is what the tests later compare with.
    auto p = summary(platform::new_uuid_v4(), name, updated_at);
    box.put_project(p, read_file(projects::testing::glyphs_fixture(font_file)));
    return p;
  }
  // Takes the list over in its given order. The creation time is fixed so that a test can compare
  // it, while the bundle id differs on each call.
  BackupManifest manifest(const std::vector<LocalProjectSummary>& list) {
    BackupManifest m;
    m.bundle_id = platform::new_uuid_v4();
    m.owner = "acct_owner";
    m.email = box.email;
    m.created_at = 1700000000;
    m.projects = list;
    return m;
  }
  std::optional<std::string> zip(const std::vector<LocalProjectSummary>& list) {
    // One list feeds both the entries and the manifest, so the two describe the same projects.
    return create_project_zip(box.projects(), list, manifest(list), archive);
  }
};

TEST_F(ArchiveTest, OneProjectGivesThreeEntriesWithFixedAttributes) {
  auto p = add("Sans.glyphs", 10);
  ASSERT_EQ(zip({p}), std::nullopt);
  Json listing = zip_listing(archive);
  ASSERT_TRUE(listing.is_array());
  EXPECT_EQ(entry_names(listing),
            (std::vector<std::string>{"manifest.json", p.id + "/project.json", p.id + "/source.font"}));
  for (const auto& e : listing) {
    // The zip format cannot hold a date before 1980, so this is its earliest day. With a fixed
    // date the entry does not reveal when the project was changed or exported.
    EXPECT_EQ(e["dateTime"], Json::array({1980, 1, 1, 0, 0, 0})) << e["name"];
    EXPECT_EQ(e["mode"], 0644) << e["name"];
    EXPECT_TRUE(e["regular"].get<bool>()) << e["name"];
    EXPECT_TRUE(e["deflate"].get<bool>()) << e["name"];
  }
  // The font byte for byte.
  std::string font = read_file(projects::testing::glyphs_fixture("GlyphsUnitTestSans.glyphs"));
  EXPECT_EQ(listing[2]["size"], font.size());
  EXPECT_EQ(listing[2]["sha256"], engine::sha256_hex(font));
}

TEST_F(ArchiveTest, ManifestIsPortableWithProjectsInTheOrderGiven) {
  auto a = add("A.glyphs", 1);
  auto b = add("B.glyphs", 2);
  // Set after add has written the project, so only the manifest's copy carries the path and the
  // check below is about the manifest alone.
  a.original_source_path = "/home/designer/A.glyphs";
  ASSERT_EQ(zip({b, a}), std::nullopt);
  Json listing = zip_listing(archive);
  const std::string text = listing[0]["text"].get<std::string>();
  // Keys in ascending order, two-space indentation.
  std::vector<std::size_t> at;
  // The newline and exactly two spaces match top-level keys only, since keys of the listed
  // projects are indented further.
  for (const char* key : {"\n  \"bundleId\"", "\n  \"createdAt\"", "\n  \"email\"",
                          "\n  \"formatVersion\"", "\n  \"owner\"", "\n  \"projects\""})
    at.push_back(text.find(key));
  // Must come before the sort check: npos is the largest value, so a missing last key would still
  // count as sorted.
  for (std::size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  Json m = Json::parse(text);
  EXPECT_EQ(m["formatVersion"], 2);
  EXPECT_EQ(m["owner"], "acct_owner");
  EXPECT_EQ(m["createdAt"], 1700000000);
  ASSERT_EQ(m["projects"].size(), 2u);
  EXPECT_EQ(m["projects"][0]["id"], b.id);
  EXPECT_EQ(m["projects"][1]["id"], a.id);
  EXPECT_FALSE(m["projects"][1].contains("originalSourcePath"));
  // The reader of import takes it back.
  auto read = read_backup_manifest(text);
  ASSERT_TRUE(read);
  // Full equality can be asked of b because it was never given a source path; a has lost its own
  // on the way.
  EXPECT_EQ(read->projects[0], b);
}

TEST_F(ArchiveTest, ProjectJsonAndStateLoseMachinePathsAndSortKeys) {
  auto p = add("Sans.glyphs", 5);
  // Overwrites the file that add stored, with keys out of order and a machine path among them.
  write_file(box.project(p.id) / "project.json",
             R"({"name":"Sans.glyphs","id":")" + p.id +
                 R"(","originalSourcePath":"/x/Sans.glyphs","size":4,"format":"GLYPHS","updatedAt":5})");
  // Covers both spellings of the path key, one inside an object and one inside an array within it.
  write_file(box.project(p.id) / "state.json",
             R"({"z":1,"session":{"sourcePath":"/x","b":[{"source_path":"/y","k":2}],"a":true}})");
  ASSERT_EQ(zip({p}), std::nullopt);
  Json listing = zip_listing(archive);
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_EQ(listing[3]["name"], p.id + "/state.json");
  // Compared as text and not as parsed JSON, which pins the key order and the indentation as well
  // as the values.
  EXPECT_EQ(listing[1]["text"], "{\n  \"format\": \"GLYPHS\",\n  \"id\": \"" + p.id +
                                    "\",\n  \"name\": \"Sans.glyphs\",\n  \"size\": 4,\n  \"updatedAt\": 5\n}");
  EXPECT_EQ(Json::parse(listing[3]["text"].get<std::string>()),
            Json::parse(R"({"session":{"a":true,"b":[{"k":2}]},"z":1})"));
  // The parsed comparison above ignores key order, so the order is checked by position in the
  // text.
  EXPECT_LT(listing[3]["text"].get<std::string>().find("\"a\""),
            listing[3]["text"].get<std::string>().find("\"b\""));
}

TEST_F(ArchiveTest, FailuresKeepTheirSentences) {
  auto p = add("Sans.glyphs", 5);
  write_file(box.project(p.id) / "project.json", "{not json");
  EXPECT_EQ(zip({p}), std::optional<std::string>(kProjectJsonInvalid));

  auto q = add("Other.glyphs", 6);
  ::chmod((box.project(q.id) / "source.font").c_str(), 0);
  // Root reads a file whatever its mode, so the missing permission would cause no failure there.
  if (::geteuid() != 0) {
    EXPECT_EQ(zip({q}), std::optional<std::string>(kProjectFileNotRead));
  }
  // The parent folder does not exist, so creating the archive fails; no project is needed to get
  // that far.
  EXPECT_EQ(create_project_zip(box.projects(), {}, manifest({}), box.root / "missing" / "a.zip"),
            std::optional<std::string>(kArchiveNotCreated));
}

TEST_F(ArchiveTest, PreviewsQualifyByKindNameAndSize) {
  auto p = add("Sans.glyphs", 5);
  fs::path previews = box.project(p.id) / "Previews";
  fs::create_directories(previews);
  // Written in descending order of their names.
  write_file(previews / kPreviewB, "preview b");
  write_file(previews / kPreviewA, "preview a");
  write_file(previews / "notes.txt", "text");
  // A folder and a symbolic link, both with qualifying names: only regular files may be taken,
  // even when the link leads to a valid preview.
  fs::create_directories(previews /
                         "2ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc-project-metrics-v3.ttf");
  fs::create_symlink(previews / kPreviewA,
                     previews / "3ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd-project-metrics-v3.ttf");
  // Sparse files at the limit and one byte above it.
  const std::string at_limit = "4eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee-project-metrics-v3.ttf";
  const std::string above = "5fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff-project-metrics-v3.ttf";
  // The comma expression creates the empty file first and then yields its path, because
  // resize_file needs an existing file.
  fs::resize_file((write_file(previews / at_limit, ""), previews / at_limit), kMaxFontEntry);
  fs::resize_file((write_file(previews / above, ""), previews / above), kMaxFontEntry + 1);
  ASSERT_EQ(zip({p}), std::nullopt);
  Json listing = zip_listing(archive);
  const std::string prefix = p.id + "/Previews/";
  // Left out are the text file, the folder, the link and the file one byte too large. The rest
  // follow in ascending order of name.
  EXPECT_EQ(entry_names(listing),
            (std::vector<std::string>{"manifest.json", p.id + "/project.json", p.id + "/source.font",
                                      prefix + kPreviewA, prefix + kPreviewB, prefix + at_limit}));
  // The name starting with 4 sorts last, so this is the file of exactly the limit: the limit
  // itself is still allowed.
  EXPECT_EQ(listing.back()["size"], kMaxFontEntry);
}

TEST_F(ArchiveTest, AProjectJsonNamingAnotherFolderContributesNothing) {
  auto good = add("Good.glyphs", 5);
  auto stray = add("Stray.glyphs", 6);
  auto moved = stray;
  moved.id = platform::new_uuid_v4();
  // The folder keeps the name stray.id while the project.json inside it now claims moved.id.
  write_file(box.project(stray.id) / "project.json", projects::compact_project_text(moved));
  auto list = projects::list_local_projects(box.app);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  ASSERT_EQ(zip(*list), std::nullopt);
  // Neither id may appear: not the folder's, and not the one its project.json claims.
  for (const auto& name : entry_names(zip_listing(archive))) {
    EXPECT_EQ(name.find(stray.id), std::string::npos) << name;
    EXPECT_EQ(name.find(moved.id), std::string::npos) << name;
  }
}

// Import's limits hold for export too.
TEST_F(ArchiveTest, PortableJsonAndFontsAboveTheImportLimitsAreRefused) {
  auto p = add("Sans.glyphs", 5);
  // A state.json whose portable text (the string, its quotes and the
  // object's four bytes of layout) is exactly the limit, then one byte more.
  for (std::uint64_t size : {kMaxJsonEntry, kMaxJsonEntry + 1}) {
    // The 13 bytes are the 10 before the x characters and the 3 after them. The text already has
    // the portable layout, so rewriting it keeps its length and the limit is hit exactly.
    std::string text = "{\n  \"s\": \"" + std::string(size - 13, 'x') + "\"\n}";
    ASSERT_EQ(text.size(), size);
    write_file(box.project(p.id) / "state.json", text);
    EXPECT_EQ(zip({p}), size > kMaxJsonEntry ? std::optional<std::string>(kProjectFileTooLarge)
                                             : std::nullopt)
        << size;
  }
  // The state.json left by the loop is one byte too large and would give the same sentence, hiding
  // whether the font was refused.
  fs::remove(box.project(p.id) / "state.json");
  fs::resize_file(box.project(p.id) / "source.font", kMaxFontEntry + 1);
  EXPECT_EQ(zip({p}), std::optional<std::string>(kProjectFileTooLarge));
}

TEST(ArchiveSum, ProjectEntriesMayTakeTwoGibibytesInAll) {
  struct Row {
    std::uint64_t total, size;
    std::optional<std::uint64_t> sum;
  };
  const std::uint64_t max = kMaxProjectEntries;
  // The rows with UINT64_MAX catch a sum that wraps: max + UINT64_MAX would come out as max - 1
  // and UINT64_MAX + 1 as 0, both seemingly within the limit. A sum equal to max is accepted, one
  // above it is not.
  for (const Row& row : std::vector<Row>{{0, 0, 0},
                                         {0, max, max},
                                         {max - 1, 1, max},
                                         {max, 1, std::nullopt},
                                         {1, max, std::nullopt},
                                         {max, UINT64_MAX, std::nullopt},
                                         {UINT64_MAX, 1, std::nullopt},
                                         {max / 2, max / 2, max}})
    EXPECT_EQ(add_entry_size(row.total, row.size), row.sum) << row.total << " + " << row.size;
}

}  // namespace
}  // namespace tl::backup
