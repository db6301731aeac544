/*
 * Drives the desk window through a DeskDriver as an operator would and checks what then shows in
 * its fields, log, error boxes and the folder's files. A case is a plain function over a driver
 * and a folder, and desk_behaviours() pairs each with the name that behaviour_name() hands to
 * GoogleTest. The files that the desk must find at its start are laid down before desk.start(),
 * and actions come after it. File names are appended straight to the folder string, so it has to
 * end in a separator.
 */
#include "desk/behaviour_table.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sample/sample_world.h"
#include "settings/ini_file.h"
#include "support/http_server.h"

namespace tavrinel::test {
namespace {

namespace fs = std::filesystem;
using desk::LogAction;

constexpr const char* kFinished = "----------------- FINISHED -----------------";

// Seed and size are fixed, so every case asks for the same world. The upload case relies on that:
// it names the release files and expects exact counts.
void sample_world(const std::string& folder) {
  sample::SampleOptions options;
  options.seed = 5;
  options.small = true;
  sample::write_sample_world(folder, options);
}

// A new IniFile for each call reads the settings file itself, not what the window shows. The
// "(absent)" default tells a key that was never stored from one stored empty.
std::string stored(const std::string& folder, std::string_view key) {
  return settings::IniFile(folder + "tavrinel.ini").read_string("Custom", key, "(absent)");
}

// Compares the files behind the two paths, so different separators or spellings of one path still
// match. With the error code overload a missing file gives false instead of an exception.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(fs::u8path(a), fs::u8path(b), error);
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string, so a comparison with expected bytes fails without a throw.
std::string contents(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool starts_with(const std::string& text, std::string_view part) { return text.starts_with(part); }

void stores_a_left_field_without_quotes(DeskDriver& desk, const std::string& folder) {
  ASSERT_TRUE(desk.start(folder));
  // "Copy as path" puts double quotes around the whole path; the field stores it without.
  const std::string path = folder + "client files/statics0.mul";
  desk.enter("Edit1", "\"" + path + "\"");
  EXPECT_EQ(desk.field("Edit1"), path);
  EXPECT_EQ(stored(folder, "OStatics"), path);
  // Quotes inside a path, or around the version (no path), stay.
  desk.enter("Edit2", "a\"b\".mul");
  EXPECT_EQ(stored(folder, "OStaidx"), "a\"b\".mul");
  desk.enter("Edit5", "\"2a\"");
  EXPECT_EQ(desk.field("Edit5"), "\"2a\"");
  EXPECT_TRUE(desk.error_boxes().empty());
}

void a_failed_store_keeps_the_typed_text(DeskDriver& desk, const std::string& folder) {
  // A folder where the settings file would be: every write of a setting fails.
  fs::create_directory(fs::u8path(folder + "tavrinel.ini"));
  ASSERT_TRUE(desk.start(folder));
  // The result is dropped because the boxes checked below are meant to come from leaving fields,
  // not from the start.
  desk.error_boxes();
  desk.enter("Edit2", "typed staidx0.mul");
  const std::vector<std::string> boxes = desk.error_boxes();
  // Stops the case here, since front() on an empty vector is undefined.
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(starts_with(boxes.front(), "Unable to write to ")) << boxes.front();
  EXPECT_TRUE(boxes.front().ends_with("tavrinel.ini.")) << boxes.front();
  // Back from the box, the field still shows what the operator typed.
  EXPECT_EQ(desk.field("Edit2"), "typed staidx0.mul");
  // One box for each field left: the version, which had the focus, and this one.
  EXPECT_LE(boxes.size(), 2u);
}

void enter_presses_the_focused_button(DeskDriver& desk, const std::string& folder) {
  ASSERT_TRUE(desk.start(folder));
  // Tab from the version goes on to CreateFiles.
  desk.enter("Edit5", "7");
  // The folder holds no sample world in this case: the closing log line alone shows that the key
  // started a run.
  desk.press_enter();
  const std::vector<std::string> lines = desk.log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kFinished);
  EXPECT_EQ(stored(folder, "Version"), "7");
  EXPECT_TRUE(desk.error_boxes().empty());
}

void create_files_logs_the_run(DeskDriver& desk, const std::string& folder) {
  sample_world(folder);
  ASSERT_TRUE(desk.start(folder));
  desk.create_files();
  const std::vector<std::string> lines = desk.log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "------------------ STATICS ------------------");
  EXPECT_EQ(lines.back(), kFinished);
  // The shard name comes from the settings, because the descriptor and the patch are named after
  // it.
  const std::string shard = stored(folder, "Shardname");
  EXPECT_EQ(settings::IniFile(folder + shard + ".ini").read_string("Custom", "PatchMap", ""), "1");
  EXPECT_TRUE(fs::exists(fs::u8path(folder + shard + "_map0.pch")));
  EXPECT_TRUE(desk.error_boxes().empty());
}

void verify_and_pack_log_their_reports(DeskDriver& desk, const std::string& folder) {
  sample_world(folder);
  ASSERT_TRUE(desk.start(folder));
  desk.create_files();
  const std::size_t run_lines = desk.log_lines().size();
  desk.log_entry(LogAction::VerifyPatch);
  std::vector<std::string> lines = desk.log_lines();
  // The log must have grown, or back() could be a line left by the run before.
  ASSERT_GT(lines.size(), run_lines);
  EXPECT_TRUE(starts_with(lines.back(), "verify: OK")) << lines.back();

  desk.log_entry(LogAction::PackRelease);
  // Still the count from before packing: lines is read again only on the next statement.
  const std::size_t verify_lines = lines.size();
  lines = desk.log_lines();
  ASSERT_GT(lines.size(), verify_lines);
  int archives = 0;
  for (const auto& entry : fs::directory_iterator(fs::u8path(folder))) {
    if (entry.path().extension() == ".zip") ++archives;
  }
  EXPECT_GE(archives, 1);
  EXPECT_TRUE(desk.error_boxes().empty());
}

// The packed release served from 127.0.0.1: Check upload logs the fetched release's verdict, and
// a file the server does not have is the verdict's failure, not an error box.
void check_upload_logs_the_verdict(DeskDriver& desk, const std::string& folder) {
  sample_world(folder);
  const std::string site = folder + "site/";
  fs::create_directory(fs::u8path(site));
  HttpServer server(site);
  std::string settings = contents(folder + "tavrinel.ini");
  const std::string sample_url = "https://example.org/patches/";
  // Each pass replaces one match and searches again from the start. It ends because the local
  // server's address does not contain the sample one.
  for (std::size_t at; (at = settings.find(sample_url)) != std::string::npos;) {
    settings.replace(at, sample_url.size(), server.url(""));
  }
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // the desk starts.
  std::ofstream(fs::u8path(folder + "tavrinel.ini"), std::ios::binary) << settings;
  ASSERT_TRUE(desk.start(folder));
  desk.create_files();
  desk.log_entry(LogAction::PackRelease);
  // These files exist only once the release is packed, and they are the 3 files that the verdict
  // counts.
  for (const char* name : {"Sample.inf", "Sample-1.zip", "Sample-base.zip"}) {
    fs::copy_file(fs::u8path(folder + name), fs::u8path(site + name));
  }
  desk.log_entry(LogAction::CheckUpload);
  EXPECT_EQ(desk.log_lines().back(), "check-upload: OK (3 files, 4 kinds)");
  // The file stays in the site folder and only the server's answer changes, so the second verdict
  // has to come from the fetch.
  server.status("/Sample-1.zip", 404);
  desk.log_entry(LogAction::CheckUpload);
  EXPECT_TRUE(starts_with(desk.log_lines().back(), "check-upload: FAILED"))
      << desk.log_lines().back();
  EXPECT_TRUE(desk.error_boxes().empty());
}

void save_picture_names_a_png_as_one(DeskDriver& desk, const std::string& folder) {
  sample_world(folder);
  ASSERT_TRUE(desk.start(folder));
  desk.create_files();
  struct Row {
    const char* chosen;
    const char* written;
  };
  // The ending is added, not exchanged: "x.txt" becomes "x.txt.png". "y.PNG" already counts as a
  // picture name whatever its case, and "z" gains ".png".
  for (const Row& row : {Row{"x.txt", "x.txt.png"}, Row{"y.PNG", "y.PNG"}, Row{"z", "z.png"}}) {
    desk.log_entry(LogAction::SavePicture, folder + row.chosen);
    EXPECT_EQ(contents(folder + row.written).substr(0, 4), "\x89PNG") << row.chosen;
  }
  EXPECT_FALSE(fs::exists(fs::u8path(folder + "x.txt")));
  // A cancelled dialog writes nothing.
  desk.log_entry(LogAction::SavePicture, "");
  EXPECT_FALSE(fs::exists(fs::u8path(folder + "changes.png")));
  EXPECT_TRUE(desk.error_boxes().empty());
}

void an_open_changes_window_follows_the_runs(DeskDriver& desk, const std::string& folder) {
  sample_world(folder);
  ASSERT_TRUE(desk.start(folder));
  desk.create_files();
  EXPECT_EQ(desk.changes_title(), "");
  desk.log_entry(LogAction::ShowChanges);
  EXPECT_EQ(desk.changes_title(), "Changes");
  // A run without a patched map leaves nothing to draw: the window says it shows an earlier run.
  const std::string map = folder + "patched/map0.mul";
  // Renamed rather than deleted, so that the third run can have the same map back.
  fs::rename(fs::u8path(map), fs::u8path(map + ".away"));
  desk.create_files();
  EXPECT_EQ(desk.changes_title(), "Changes (an earlier run)");
  fs::rename(fs::u8path(map + ".away"), fs::u8path(map));
  // The window is not asked for again: its title has to change through the run alone.
  desk.create_files();
  EXPECT_EQ(desk.changes_title(), "Changes");
  EXPECT_TRUE(desk.error_boxes().empty());
}

void browse_enters_the_chosen_file(DeskDriver& desk, const std::string& folder) {
  sample_world(folder);
  ASSERT_TRUE(desk.start(folder));
  const std::string before = desk.field("Edit1");
  // An empty choice stands for a cancelled dialog and leaves the field alone.
  desk.browse("Edit1", "");
  EXPECT_EQ(desk.field("Edit1"), before);
  const std::string chosen = folder + "patched/statics0.mul";
  desk.browse("Edit1", chosen);
  EXPECT_TRUE(same_file(desk.field("Edit1"), chosen)) << desk.field("Edit1");
  // The field may spell the path differently from the choice, but the stored value must equal the
  // field's text exactly.
  EXPECT_EQ(stored(folder, "OStatics"), desk.field("Edit1"));
  EXPECT_TRUE(desk.error_boxes().empty());
}

void drops_fill_the_field_or_its_group(DeskDriver& desk, const std::string& folder) {
  sample_world(folder);
  fs::create_directory(fs::u8path(folder + "empty"));
  ASSERT_TRUE(desk.start(folder));
  // A file on a path field: the field takes it.
  const std::string file = folder + "patched/staidx0.mul";
  // The first path does not exist, so the field has to pass over it and take the second.
  desk.drop("Edit2", {folder + "nothing.mul", file});
  EXPECT_TRUE(same_file(desk.field("Edit2"), file)) << desk.field("Edit2");
  EXPECT_EQ(stored(folder, "OStaidx"), desk.field("Edit2"));
  // A folder on a path field: each field of its group gets the file of its usual name.
  desk.drop("Edit4", {folder + "base"});
  // The folder was dropped on Edit4, yet Edit3 of the same group is filled and stored too.
  EXPECT_TRUE(same_file(desk.field("Edit3"), folder + "base/statics0.mul")) << desk.field("Edit3");
  EXPECT_TRUE(same_file(desk.field("Edit4"), folder + "base/staidx0.mul")) << desk.field("Edit4");
  EXPECT_EQ(stored(folder, "PStatics"), desk.field("Edit3"));
  // A file on a group, or a folder without the files, changes nothing.
  const std::string edit1 = desk.field("Edit1");
  desk.drop("GroupBox1", {file});
  desk.drop("GroupBox1", {folder + "empty"});
  EXPECT_EQ(desk.field("Edit1"), edit1);
  EXPECT_TRUE(desk.error_boxes().empty());
}

void save_log_writes_the_lines(DeskDriver& desk, const std::string& folder) {
  sample_world(folder);
  ASSERT_TRUE(desk.start(folder));
  desk.create_files();
  desk.log_entry(LogAction::SaveLog, folder + "run.log");
  std::string text;
  // Every line, the last included, ends in a single "\n". The file is read in binary, so "\r\n"
  // would not match.
  for (const std::string& line : desk.log_lines()) text += line + "\n";
  EXPECT_EQ(contents(folder + "run.log"), text);
  EXPECT_TRUE(desk.error_boxes().empty());
}

}  // namespace

// The case functions have internal linkage, so one that is missing from this table never runs.
std::vector<Behaviour> desk_behaviours() {
  return {
      {"StoresALeftFieldWithoutQuotesAroundThePath", stores_a_left_field_without_quotes},
      {"AFailedStoreKeepsTheTypedText", a_failed_store_keeps_the_typed_text},
      {"CreateFilesLogsTheRunAndWritesItsFiles", create_files_logs_the_run},
      {"EnterPressesTheFocusedButton", enter_presses_the_focused_button},
      {"VerifyAndPackLogTheirReports", verify_and_pack_log_their_reports},
      {"CheckUploadLogsTheVerdict", check_upload_logs_the_verdict},
      {"SavePictureNamesAPngAsOne", save_picture_names_a_png_as_one},
      {"AnOpenChangesWindowFollowsTheRuns", an_open_changes_window_follows_the_runs},
      {"BrowseEntersTheChosenFile", browse_enters_the_chosen_file},
      {"DropsFillTheFieldOrItsGroup", drops_fill_the_field_or_its_group},
      {"SaveLogWritesTheLines", save_log_writes_the_lines},
  };
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique,
// which binds the names in the table.
std::string behaviour_name(const testing::TestParamInfo<Behaviour>& info) {
  return info.param.name;
}

}  // namespace tavrinel::test
