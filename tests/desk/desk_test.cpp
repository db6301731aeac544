// The desktop programs' shared behaviour, without a window: the field table and what the
// fields store, the Options rules, the log as lines, the changes view's arithmetic and how a
// run shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "common/file.h"
#include "common/file_commit.h"
#include "common/run_lock.h"
#include "desk/behaviour_table.h"
#include "desk/changes_view.h"
#include "desk/check_actions.h"
#include "desk/controller.h"
#include "desk/fields.h"
#include "desk/layout.h"
#include "desk/log_model.h"
#include "desk/options.h"
#include "desk/run_view.h"
#include "patch/run_request.h"
#include "settings/settings_keys.h"
#include "support/temp_dir.h"

namespace tavrinel::desk {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Vector equality compares the order too, so moving a row of the table fails here just as losing
// one does. The order matters beyond this test, because each field carries an index into the texts
// that the run and the settings use.
TEST(FieldTable, NamesEachFieldItsKeyGroupAndUsualFile) {
  const auto& fields = main_fields();
  std::vector<std::string> keys;
  for (const MainField& f : fields) keys.emplace_back(f.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"OStatics", "OStaidx", "PStatics", "PStaidx", "Version",
                                            "OMap", "PMap", "OMulti", "OMultiIdx", "PMulti",
                                            "PMultiIdx", "OVerdata", "PVerdata"}));
  // The lookup gives a pointer, and a control name without a row gives null. Code that
  // dereferences the result straight away, as the tests below do, must name a control of the
  // table.
  EXPECT_EQ(main_field("Edit13")->key, "PMultiIdx");
  EXPECT_EQ(main_field("Edit6"), nullptr);
  std::vector<std::string> selecting;
  for (const MainField& f : fields) {
    if (f.selects_on_focus) selecting.emplace_back(f.control);
  }
  EXPECT_EQ(selecting, (std::vector<std::string>{"Edit7", "Edit8", "Edit14", "Edit15"}));
  // The group's fields come back in table order, data file before index file, and the checks by
  // position below rely on that.
  const auto multi = group_fields("GroupBox10");
  ASSERT_EQ(multi.size(), 2u);
  EXPECT_EQ(multi[0]->usual_file(), "multi.mul");
  EXPECT_EQ(multi[1]->usual_file(), "multi.idx");
  EXPECT_TRUE(group_fields("GroupBox5").empty());  // the version takes no folder
}

TEST(FieldTable, StoresALeftFieldAndFillsEveryFieldOnActivation) {
  TempDir dir;
  // Constructing the settings object on a missing path, and reading through it, must not create
  // the file; the check after the loop proves it.
  settings::IniFile settings(dir.file("tavrinel.ini"));
  // Nothing stored yet: every field empty, the version too, and no file written.
  for (const std::string& text : stored_field_texts(settings)) EXPECT_EQ(text, "");
  EXPECT_FALSE(test::exists(settings.path()));

  // The doubled backslashes are C++ escapes. The file holds single ones, so a Windows path is
  // stored as typed, without escaping of its own.
  store_field(settings, *main_field("Edit8"), "C:\\client\\map0.mul");
  store_field(settings, *main_field("Edit5"), "2a");
  store_field(settings, *main_field("Edit1"), "");  // left unchanged: still written
  const std::string text = read_file(settings.path());
  EXPECT_NE(text.find("PMap=C:\\client\\map0.mul"), std::string::npos);
  // This looks for the key with its equals sign, because the value is empty: leaving an empty
  // field still puts its line into the file.
  EXPECT_NE(text.find("OStatics="), std::string::npos);
  const FieldTexts texts = stored_field_texts(settings);
  // The texts are addressed by the field's own index rather than by the number in the control's
  // name.
  EXPECT_EQ(texts[main_field("Edit8")->index], "C:\\client\\map0.mul");
  EXPECT_EQ(texts[main_field("Edit5")->index], "2a");
}

TEST(FieldTable, RunRequestTakesTheFieldsAsShownAndTheShardFromTheFile) {
  TempDir dir;
  write_file(dir.file("tavrinel.ini"), "[Custom]\nShardname=Isle\nPMap=stored.mul\n");
  settings::IniFile settings(dir.file("tavrinel.ini"));
  // Only two texts are set and the rest stay empty. PMap has a different value in the file, so the
  // request shows which source won: typed.mul from the fields, not stored.mul.
  FieldTexts texts;
  texts[main_field("Edit8")->index] = "typed.mul";
  texts[main_field("Edit5")->index] = "7";
  const patch::RunRequest request = run_request(settings, dir.path(), texts);
  EXPECT_EQ(request.patched_map, "typed.mul");
  EXPECT_EQ(request.version, "7");
  // The shard name has no row among the main fields, so the file is its only source here.
  EXPECT_EQ(request.shard_name, "Isle");
  EXPECT_EQ(request.settings_path, settings.path());
  // The second way to build a request reads the fields from the file as well. The typed text was
  // never stored, so this one still gives stored.mul.
  EXPECT_EQ(stored_request(settings, dir.path()).patched_map, "stored.mul");
}

TEST(FieldTable, FolderDropFillsTheFieldsWhoseFileIsThere) {
  TempDir dir;
  std::filesystem::create_directories(common::native_path(dir.file("client")));
  // The name is in capitals on purpose: the drop must find it regardless of case and hand back the
  // spelling on disk, not the one in the table.
  write_file(dir.file("client/STATICS0.MUL"), "s");
  write_file(dir.file("client/map0.mul"), "m");
  std::filesystem::create_directories(common::native_path(dir.file("client/staidx0.mul")));
  const auto drops = folder_drop("GroupBox1", dir.file("client"));
  ASSERT_EQ(drops.size(), 1u);  // staidx0.mul is a folder there: that field keeps its text
  EXPECT_EQ(drops[0].field->control, "Edit1");
  EXPECT_EQ(common::file_name_of(drops[0].path), "STATICS0.MUL");
  EXPECT_EQ(common::file_name_of(file_in_folder(dir.file("client"), "Map0.Mul")), "map0.mul");
  EXPECT_EQ(file_in_folder(dir.file("client"), "multi.mul"), "");
  // A folder that does not exist gives the same empty answer as a folder without the file, and no
  // exception.
  EXPECT_EQ(file_in_folder(dir.file("gone"), "map0.mul"), "");

  const std::string here = dir.path();
  // Four cases, in order: a missing file whose folder exists opens that folder; a field that names
  // a folder opens the folder itself; a missing folder falls back to the second argument; an empty
  // field does the same.
  EXPECT_EQ(browse_start_folder(dir.file("client/gone.mul"), here), dir.file("client"));
  EXPECT_EQ(browse_start_folder(dir.file("client"), here), dir.file("client"));
  EXPECT_EQ(browse_start_folder(dir.file("gone/map0.mul"), here), here);
  EXPECT_EQ(browse_start_folder("", here), here);
}

// The Options controls as a front end would hold them.
class FakeControls : public OptionControls {
 public:
  // A control that was not shown anything yet answers with a default: "1" and unticked for a
  // version, empty and unticked for the other kinds.
  OptionValue shown(const OptionField& f) const override {
    auto it = values.find(std::string(f.control));
    if (it != values.end()) return it->second;
    return {f.kind == OptionKind::Version ? "1" : "", false};
  }
  // Showing a value only remembers it and stores nothing. Changes to the settings file in the
  // tests that use these controls therefore come from fill_options itself.
  void show(const OptionField& f, const OptionValue& value) override {
    values[std::string(f.control)] = value;
  }
  std::map<std::string, OptionValue> values;
};

TEST(FieldTable, FileInFolderTakesTheExactSpellingFirstAndOnlyFiles) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("world/Map0.MUL"));  // a folder is no file
  std::filesystem::create_directories(dir.file("client"));
  // Where names ignore case (Windows), the second spelling is the first file again.
  for (const char* name : {"client/statics0.mul", "client/STATICS0.mul", "client/Multi.Idx"}) {
    // The files are empty because the lookup goes by name and kind of entry. Where case counts,
    // the folder now holds two spellings of statics0.mul, and the exact one has to win over the
    // capitals.
    write_file(dir.file(name), "");
  }
  struct Row {
    const char* folder;
    const char* name;
    const char* found;  // relative to the folder of the test; "" for none
  };
  const Row rows[] = {
      {"client", "statics0.mul", "client/statics0.mul"},
      {"client", "multi.idx", "client/Multi.Idx"},
      {"client", "staidx0.mul", ""},
      {"world", "map0.mul", ""},
      {"nowhere", "map0.mul", ""},
  };
  for (const Row& row : rows) {
    const std::string found = file_in_folder(dir.file(row.folder), row.name);
    // Only the last part of the path is compared, which keeps the check independent of how the
    // folder part is written. The next check tests for an empty result directly, so a missing file
    // is not judged by its name alone.
    EXPECT_EQ(common::file_name_of(found), common::file_name_of(row.found)) << row.name;
    EXPECT_EQ(found.empty(), *row.found == '\0') << row.name;
  }
}

TEST(Options, FillShowsTheStoredValuesAndRewritesOnlyChangedOnChangeControls) {
  struct Case {
    const char* stored;  // the settings file's section
    const char* control;
    OptionValue shown;       // what the control shows after the filling
    const char* file_holds;  // a line the file holds afterwards
  };
  // The first two rows are rewritten in their plain form: 0x10 becomes 16, and a PatchMap of 5
  // counts as ticked and becomes 1. The other two are texts and must come through unchanged.
  const Case cases[] = {
      {"LVersion=0x10\n", "Edit9", {"16", false}, "LVersion=16"},
      {"PatchMap=5\n", "CheckBox3", {"", true}, "PatchMap=1"},
      {"Shardname=Isle\n", "Edit1", {"Isle", false}, "Shardname=Isle"},
      {"AutoUpdateData=http://x\n", "Edit4", {"http://x", false}, "AutoUpdateData=http://x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir dir;
    write_file(dir.file("tavrinel.ini"), std::string("[Custom]\n") + c.stored);
    // Each case gets its own folder and settings file, so a value rewritten by one row cannot
    // satisfy the check of the next.
    settings::IniFile settings(dir.file("tavrinel.ini"));
    FakeControls controls;
    fill_options(settings, controls);
    EXPECT_EQ(controls.shown(*option(c.control)), c.shown);
    EXPECT_NE(read_file(settings.path()).find(c.file_holds), std::string::npos);
  }
  // A file without the keys: defaults shown, nothing written.
  TempDir dir;
  settings::IniFile settings(dir.file("tavrinel.ini"));
  FakeControls controls;
  fill_options(settings, controls);
  EXPECT_EQ(controls.shown(*option("Edit7")).text, "1");
  EXPECT_FALSE(test::exists(settings.path()));
}

TEST(Options, VersionFieldsStoreTheIntegerTheirTextConvertsTo) {
  // The whole text has to convert or the result is 0: "12a" and "1 " fail on their last character,
  // while leading blanks are skipped. Hexadecimal may start with $, 0x or x. Decimal 2147483648 is
  // one above the largest 32-bit signed value and gives 0, but 0xFFFFFFFF is taken as a bit
  // pattern and gives -1.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"12", 12},   {"12a", 0},  {"", 0},           {"  7", 7},         {"-3", -3}, {"$ff", 255},
      {"0x10", 16}, {"x10", 16}, {"2147483648", 0}, {"0xFFFFFFFF", -1}, {"1 ", 0}};
  for (const auto& [text, number] : cases) EXPECT_EQ(version_number(text), number) << text;

  TempDir dir;
  settings::IniFile settings(dir.file("tavrinel.ini"));
  store_option(settings, *option("Edit9"), {"12a", false});
  // Ticked and then cleared: the second call must replace the stored 1 with a 0 and leave the key
  // in place.
  store_option(settings, *option("CheckBox6"), {"", true});
  store_option(settings, *option("CheckBox6"), {"", false});
  store_option(settings, *option("Edit3"), {"12a", false});
  // The default "?" is a value that none of these calls stores, so a missing key cannot pass for a
  // stored 0.
  EXPECT_EQ(settings.read_string("Custom", "LVersion", "?"), "0");
  EXPECT_EQ(settings.read_string("Custom", "AutoUpdateBase", "?"), "0");
  EXPECT_EQ(settings.read_string("Custom", "AutoUpdateInfo", "?"), "12a");  // text as typed
  // Emptied: 0 is stored and the next opening shows 0, not the default.
  EXPECT_EQ(read_option(settings, *option("Edit9")).text, "0");
}

TEST(LogModel, KeepsTheLinesAndSavesThemWhole) {
  LogModel log;
  log.append("first");
  log.append("");
  log.append("FEHLER: C:\\x existiert nicht");
  // Each line is followed by its own line end, the empty one and the last one included. Three
  // calls to append therefore give three line ends, and the empty line shows as two in a row.
  EXPECT_EQ(log.text(), "first\n\nFEHLER: C:\\x existiert nicht\n");
  EXPECT_EQ(log.text_crlf(), "first\r\n\r\nFEHLER: C:\\x existiert nicht\r\n");
  TempDir dir;
  // The last argument lists the files that must not be overwritten; with an empty list the save
  // goes ahead.
  save_log(log, dir.file("tavrinel.log"), {});
  EXPECT_EQ(read_file(dir.file("tavrinel.log")), log.text());
  // A file of the run is never written over.
  write_file(dir.file("Isle.ini"), "keep");
  // The protected file is recognised by its identity on disk, not by comparing path texts. It must
  // exist when the identity is taken, since the optional is dereferenced at once.
  const common::FileId id = *common::file_id_of(dir.file("Isle.ini"));
  // The refusal has to come before the file is opened for writing, or its content would already be
  // lost; the check after it reads "keep" back.
  EXPECT_THROW(save_log(log, dir.file("Isle.ini"), std::vector<common::FileId>{id}),
               common::FileError);
  EXPECT_EQ(read_file(dir.file("Isle.ini")), "keep");
  log.clear();
  EXPECT_EQ(log.text(), "");
  std::vector<std::string> menu;
  for (const LogMenuEntry& e : log_menu()) menu.emplace_back(e.text);
  EXPECT_EQ(menu,
            (std::vector<std::string>{"Copy", "Save log\u2026", "Open output folder",
                                      "Verify patch", "Show changes\u2026", "Save picture\u2026",
                                      "Pack release\u2026", "Check upload\u2026"}));
}

TEST(ChangesZoom, FitsZoomsAroundThePointerAndFallsBackToTheFit) {
  ChangesZoom z;
  // The fit is the smaller of the two ratios: 800 / 1536 is about 0.52 and 400 / 1024 is 0.390625,
  // so the height decides. The picture is then 600 wide, which leaves 100 on each side and nothing
  // above or below.
  z.resize_view(800, 400);
  z.set_picture(1536, 1024, 2);
  EXPECT_DOUBLE_EQ(z.zoom(), 400.0 / 1024);
  EXPECT_DOUBLE_EQ(z.offset().x, (800 - 1536 * z.zoom()) / 2);
  EXPECT_DOUBLE_EQ(z.offset().y, 0);
  EXPECT_TRUE(z.fitted());

  const PointF at{300, 100};
  // With the fit above, the view point (300, 100) lies on picture point ((300 - 100) / 0.390625,
  // 100 / 0.390625) = (512, 256). Zooming by 4 must keep that point under the pointer, which moves
  // the offset to (-500, -300).
  const PointF spot = *z.picture_point(at);
  z.zoom_at(at, 4);
  EXPECT_FALSE(z.fitted());
  const PointF after = *z.picture_point(at);
  EXPECT_NEAR(after.x, spot.x, 1e-9);
  EXPECT_NEAR(after.y, spot.y, 1e-9);
  z.zoom_at(at, 1e9);
  EXPECT_DOUBLE_EQ(z.zoom(), z.most_zoom());
  // The limit depends on the picture's scale. At 2 picture pixels a block and 8 cells a block, a
  // zoom of 64 makes a block 128 view pixels wide, which is 16 for a cell.
  EXPECT_DOUBLE_EQ(z.most_zoom(), 16.0 * 8 / 2);
  z.zoom_at(at, 1e-9);  // out past the fit: fitted again
  EXPECT_TRUE(z.fitted());

  // Zoomed in and back out to exactly the fit: fitted and centred again, not left off-centre.
  z.resize_view(800, 600);
  // Here the width decides the fit, 800 / 1536, and the factors 2 and 0.5 cancel out to exactly
  // that zoom. Reaching the fit has to count as fitted, not only going below it.
  z.zoom_at(at, 2);
  z.zoom_at(at, 0.5);
  EXPECT_TRUE(z.fitted());
  EXPECT_DOUBLE_EQ(z.zoom(), 800.0 / 1536);
  EXPECT_DOUBLE_EQ(z.offset().x, 0);
  EXPECT_DOUBLE_EQ(z.offset().y, (600 - 1024 * z.zoom()) / 2);
  z.resize_view(800, 400);

  // This zoom is 0.78125, while the larger view below has a fit of 3.90625. A zoom below the fit
  // is not kept, so the resize has to raise it.
  z.zoom_at(at, 2);
  z.resize_view(8000, 4000);  // the view grew past the zoom: the fit is the least
  EXPECT_TRUE(z.fitted());
  EXPECT_DOUBLE_EQ(z.zoom(), 4000.0 / 1024);
  // At this size the picture is 6000 wide in a view of 8000, so it starts at x = 1000 and the
  // corner of the view lies outside it. Callers must expect no point there.
  EXPECT_FALSE(z.picture_point({0, 0}).has_value());
  // A wheel notch is 120 units, so 240 is two notches, and the factor is multiplied once for each:
  // 1.5625.
  EXPECT_DOUBLE_EQ(ChangesZoom::wheel_factor(240), 1.25 * 1.25);
}

// Blocks are numbered down the columns, 512 to a column, and cells are counted over the whole map,
// 8 to a block. For (2.1, 3.9) at scale 2 the block position is (1.05, 1.95): column 1, row 1,
// block 1 * 512 + 1 = 513. Times 8 that is (8.4, 15.6), cut to cell 8, 15. The last case is the
// far corner, 767 * 512 + 511 = 393215.
TEST(ChangesZoom, PositionTextNamesBlockColumnRowAndCell) {
  EXPECT_EQ(position_text({1.5, 1.25}, 2), "Block 0 (column 0, row 0), cell 6, 5");
  EXPECT_EQ(position_text({2.1, 3.9}, 2), "Block 513 (column 1, row 1), cell 8, 15");
  EXPECT_EQ(position_text({767.5, 511.99}, 1),
            "Block 393215 (column 767, row 511), cell 6140, 4095");
}

// Turns each call into a short text in one common list, so a test can compare the order across
// different kinds of calls, such as the button against the log.
class RecordingView : public RunView {
 public:
  void set_run_enabled(bool enabled) override { calls.push_back(enabled ? "enable" : "disable"); }
  void show_log() override { calls.push_back("show"); }
  void clear_log() override { calls.push_back("clear"); }
  void append_log_line(std::string_view line) override {
    // The line is copied, since the view passed in need not outlive the call.
    calls.push_back("line " + std::string(line));
  }
  void set_gauge_range(std::uint32_t total) override {
    calls.push_back("range " + std::to_string(total));
  }
  void set_gauge_progress(std::uint32_t done) override {
    calls.push_back("at " + std::to_string(done));
  }
  std::vector<std::string> calls;
};

TEST(RunShow, ARunThatCannotStartStillOpensTheLogAndEnablesTheButton) {
  RecordingView view;
  RunShow show(view);
  // The request is made by a function that create_files calls, so a failure while reading the
  // settings falls inside the run's display. The exception still reaches the caller, and the
  // button must be enabled again on the way out.
  EXPECT_THROW(
      create_files([]() -> patch::RunRequest { throw common::FileError("Unable to read x"); },
                   show),
      common::FileError);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"disable", "show", "clear", "enable"}));

  view.calls.clear();
  TempDir dir;
  settings::IniFile settings(dir.file("tavrinel.ini"));
  // No settings file and no field texts is still a run: it writes its section headings and its
  // closing line instead of throwing.
  create_files([&] { return run_request(settings, dir.path(), FieldTexts{}); }, show);
  // This has to be an ASSERT, because the checks below index from both ends of the list and would
  // read outside a short one.
  ASSERT_GE(view.calls.size(), 5u);
  EXPECT_EQ(view.calls[0], "disable");
  EXPECT_NE(std::find(view.calls.begin(), view.calls.end(),
                      "line ------------------ STATICS ------------------"),
            view.calls.end());
  // The closing line is the last thing shown before the button comes back, so no gauge update may
  // slip in between them.
  EXPECT_EQ(view.calls[view.calls.size() - 2], "line ----------------- FINISHED -----------------");
  EXPECT_EQ(view.calls.back(), "enable");
}

// The last character decides. In the first text it is 'p', which sorts after '.', so the stop is
// added; a text that already ends in a stop does not get a second one, and an empty text stays
// empty.
TEST(ErrorBox, AppendsAFullStopByTheUsualRule) {
  EXPECT_EQ(error_box_text("Cannot open file map0.mul"), "Cannot open file map0.mul.");
  EXPECT_EQ(error_box_text("Done."), "Done.");
  EXPECT_EQ(error_box_text("50%"), "50%");  // '%' sorts before '.'
  EXPECT_EQ(error_box_text(""), "");
  EXPECT_EQ(main_window_caption(), "Tavrinel V2.00.00 Final");
}

// Show changes… and Save picture… read the release under the folder's lock: a commit that a
// kill interrupted is finished before the picture is drawn (its new map patch counted), and a
// folder that another command holds is not read at all.
TEST(ChangesPicture, DrawsTheReleaseUnderTheFolderLock) {
  TempDir dir;
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nShardname=s\nPatchMap=1\nOMap=" + dir.file("base.map") +
                 "\nPMap=" + dir.file("patched.map") + "\n");
  // Both maps are four blocks of 196 bytes and identical, so comparing them yields no difference.
  // The changes counted further down can only come from the patch file.
  write_file(dir.file("base.map"), std::string(196 * 4, '\1'));
  write_file(dir.file("patched.map"), std::string(196 * 4, '\1'));
  write_file(dir.file("s_map0.pch"), "");
  // A new map patch of two changed blocks, staged, and the complete record of its commit.
  std::string patch;
  for (char block : {'\0', '\1'}) {
    // One entry is the block number in four bytes, lowest first, and then 196 bytes of block data:
    // 200 bytes, 400 for both. The strings are built by count because a literal would end at the
    // zero bytes.
    patch += std::string(1, block) + std::string(3, '\0') + std::string(196, '\2');
  }
  write_file(dir.file(".tavrinel-tmp-L9-a"), patch);
  // The record pairs the staged file with the name it is to take. As long as the commit is
  // unfinished, s_map0.pch is the empty file written above.
  write_file(dir.file(std::string(common::kCommitRecordName)),
             "tavrinel commit record\ncommand run\nstarted t\nfile .tavrinel-tmp-L9-a "
             "s_map0.pch\nend 1\n");
  const patch::RunRequest request = patch::request_from_working_directory(dir.path());
  {
    // The lock lasts to the end of this block. Both readers must fail meanwhile, and the still
    // empty patch file shows that they did not finish the commit under someone else's lock.
    common::RunLock other(dir.path());
    EXPECT_THROW(changes_picture(request, 1), common::FileError);
    EXPECT_THROW(save_changes_picture(request, dir.file("changes.png")), common::FileError);
    EXPECT_EQ(read_file(dir.file("s_map0.pch")), "");
  }
  // With the lock free, the same call first finishes the commit and then draws. The staged content
  // is now in s_map0.pch and the record is gone, so the commit is not repeated.
  const ChangesPicture picture = changes_picture(request, 1);
  // Both counts are added, so the check holds whether or not a changed block is also counted as a
  // change of the statics.
  EXPECT_EQ(picture.counts.map_only + picture.counts.both, 2u);
  EXPECT_EQ(read_file(dir.file("s_map0.pch")), patch);
  EXPECT_FALSE(test::exists(dir.file(std::string(common::kCommitRecordName))));
}

}  // namespace
}  // namespace tavrinel::desk

// The controller over a view that records what it is told, driven by the behaviour table.
namespace tavrinel::desk {
namespace {

// One object plays the window and the Options controls, so option_controls hands out the object
// itself. The members are public: tests set what the operator would type, select or answer, and
// read back what the controller showed.
class DeskRecorder : public DeskView, public OptionControls {
 public:
  // The transparent comparison lets the maps be searched with a string_view, without building a
  // string for each lookup.
  std::map<std::string, std::string, std::less<>> fields;
  std::map<std::string, OptionValue, std::less<>> options;
  std::vector<std::string> log, boxes;
  std::vector<FileDialog> dialogs;
  std::string answer, selection, clipboard, changes_title;
  bool changes_open_ = false, run_enabled = true, busy = false;
  int redraws = 0;
  // Guards posted, which may be filled from a check's thread while the test's thread empties it.
  std::mutex posted_mutex;
  std::vector<std::function<void()>> posted;

  // The tasks are swapped out under the lock and run after it is released. A task that posts
  // another one would otherwise lock the same mutex twice; as it is, the new task waits for the
  // next call.
  void handle_posted() {
    std::vector<std::function<void()>> tasks;
    {
      const std::lock_guard lock(posted_mutex);
      tasks.swap(posted);
    }
    for (const auto& task : tasks) task();
  }

  std::string field_text(const MainField& f) const override {
    const auto it = fields.find(f.control);
    return it == fields.end() ? std::string() : it->second;
  }
  void set_field_text(const MainField& f, std::string_view text) override {
    fields[std::string(f.control)] = std::string(text);
  }
  OptionControls& option_controls() override { return *this; }
  OptionValue shown(const OptionField& f) const override {
    const auto it = options.find(f.control);
    return it == options.end() ? OptionValue{} : it->second;
  }
  void show(const OptionField& f, const OptionValue& value) override {
    options[std::string(f.control)] = value;
  }
  // The dialog does not open here; a test that wants the Options form activates it on the
  // controller.
  void run_options() override {}
  void show_error(const std::string& text) override { boxes.push_back(text); }
  // Every dialog gets the same answer until the test sets another, and an empty answer means
  // cancelled. The dialog is recorded in either case.
  std::string choose_file(const FileDialog& dialog) override {
    dialogs.push_back(dialog);
    return answer;
  }
  std::string log_selection() const override { return selection; }
  void copy_text(const std::string& text) override { clipboard = text; }
  bool open_folder(const std::string&) override { return true; }
  // Nothing in this class closes the window again, so it counts as open for the rest of the test.
  // First showings and later redraws share one counter.
  void show_changes(const ChangesPicture&, unsigned) override {
    changes_open_ = true;
    ++redraws;
  }
  void redraw_changes(const ChangesPicture&, unsigned) override { ++redraws; }
  bool changes_open() const override { return changes_open_; }
  void set_changes_title(const std::string& title) override { changes_title = title; }
  void set_busy(bool on) override { busy = on; }
  void post(std::function<void()> task) override {
    const std::lock_guard lock(posted_mutex);
    posted.push_back(std::move(task));
  }
  void set_run_enabled(bool enabled) override { run_enabled = enabled; }
  void show_log() override {}
  void clear_log() override { log.clear(); }
  void append_log_line(std::string_view line) override { log.emplace_back(line); }
  void set_gauge_range(std::uint32_t) override {}
  void set_gauge_progress(std::uint32_t) override {}
};

// Works the controller by calling what a window's events would call. The view has to be changed
// before the controller is told, since the controller gets the field or the action and asks the
// view for the rest.
class ControllerDriver : public test::DeskDriver {
 public:
  // The folder is not used, because the test's folder is already the current directory. Activating
  // the main form is what fills the fields, so start must come before any other call.
  bool start(const std::string&) override {
    desk = std::make_unique<DeskController>(view);
    desk->form_activated(Form::Main);
    return true;
  }
  std::string field(std::string_view control) override {
    return view.field_text(*main_field(control));
  }
  void enter(std::string_view control, const std::string& text) override {
    view.set_field_text(*main_field(control), text);
    // Only the field is passed, so the new text must already be in the view for it to be stored.
    desk->field_left(*main_field(control));
    // Tab takes the focus to the next control of the chain.
    const auto chain = main_window_tab_order();
    // Stopping one short of the end keeps chain[i + 1] in range. After the last control of the
    // chain, or one that is not in it, the focus stays where it was.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      if (chain[i] == control) focus = chain[i + 1];
    }
  }
  void create_files() override { desk->create_files(); }
  // Enter acts on the two buttons and does nothing elsewhere. A row therefore has to enter the
  // field just before a button in the tab order first.
  void press_enter() override {
    if (focus == "Button1") desk->create_files();
    if (focus == "Button2") desk->options();
  }
  void log_entry(LogAction action, const std::string& answer) override {
    // Set before the action, because the dialog is answered while log_action runs.
    view.answer = answer;
    desk->log_action(action);
    settle();
  }
  void browse(std::string_view control, const std::string& answer) override {
    view.answer = answer;
    desk->browse(*main_field(control));
  }
  void drop(std::string_view control, const std::vector<std::string>& paths) override {
    desk->dropped(control, paths);
  }
  std::vector<std::string> log_lines() override { return view.log; }
  // Hands over the boxes and leaves an empty list, so each box is reported once.
  std::vector<std::string> error_boxes() override { return std::exchange(view.boxes, {}); }
  std::string changes_title() override {
    return view.changes_open_ ? view.changes_title : std::string();
  }
  void settle() {
    // The controller calls back while it waits, and that call runs the tasks which checks have
    // posted. This is the only place that runs them, so without it a check's result would not
    // reach the view.
    desk->wait_for_checks([this] { view.handle_posted(); });
  }

  // The view is declared before the controller built on it. Members are destroyed in reverse
  // order, so the controller goes first and does not outlive its view.
  DeskRecorder view;
  std::unique_ptr<DeskController> desk;
  std::string_view focus = "Edit5";
};

class ControllerBehaviour : public testing::TestWithParam<test::Behaviour> {};

TEST_P(ControllerBehaviour, AsTheDesktopProgramsDo) {
  // A new driver and folder for each row, so no row sees the fields, log or files of another.
  test::run_behaviour<ControllerDriver>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Controller, ControllerBehaviour,
                         testing::ValuesIn(test::desk_behaviours()), test::behaviour_name);

// What the programs cannot show from outside: the dialogs' settings, the checks one at a time
// with the run button held, a second activation of the same form.
TEST(Controller, DialogsOpenWhereTheOperatorExpects) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("client"));
  write_file(dir.file("client/map0.mul"), "");
  ControllerDriver driver;
  driver.start(dir.path());
  // Put straight into the view and not entered, so nothing is stored; Browse has to go by the text
  // shown.
  driver.view.fields["Edit7"] = dir.file("client/map0.mul");
  driver.browse("Edit7", "");
  driver.log_entry(LogAction::SavePicture, "");
  driver.log_entry(LogAction::SaveLog, "");
  ASSERT_EQ(driver.view.dialogs.size(), 3u);
  const FileDialog& browse = driver.view.dialogs[0];
  EXPECT_EQ(browse.kind, FileDialog::Kind::Open);
  EXPECT_EQ(browse.folder, dir.file("client"));
  EXPECT_EQ(browse.name, "map0.mul");
  ASSERT_FALSE(browse.filters.empty());
  EXPECT_EQ(browse.filters[0].patterns, "*.mul;*.idx");
  const FileDialog& picture = driver.view.dialogs[1];
  EXPECT_EQ(picture.kind, FileDialog::Kind::Save);
  EXPECT_EQ(picture.name, "changes.png");
  // The test's path ends in a separator and the dialog's folder does not, hence the one added
  // here.
  EXPECT_EQ(picture.folder + "/", dir.path());
  EXPECT_EQ(driver.view.dialogs[2].name, "tavrinel.log");
}

TEST(Controller, ChecksRunOneAtATimeAndHoldTheRunButton) {
  TempDir dir;
  ControllerDriver driver;
  driver.start(dir.path());
  // Called on the controller and not through log_entry, which would wait for the check to end and
  // leave nothing to overlap with.
  driver.desk->log_action(LogAction::VerifyPatch);
  EXPECT_TRUE(driver.desk->busy());
  EXPECT_TRUE(driver.view.busy);
  EXPECT_FALSE(driver.view.run_enabled);
  driver.desk->log_action(LogAction::VerifyPatch);  // refused while the first one runs
  driver.desk->log_action(LogAction::SavePicture);  // so is a picture, before its dialog
  EXPECT_TRUE(driver.view.dialogs.empty());
  driver.settle();
  EXPECT_FALSE(driver.view.busy);
  EXPECT_TRUE(driver.view.run_enabled);
  // Verify of a folder without a run reports, it does not fail: one report only.
  std::size_t verdicts = 0;
  for (const std::string& line : driver.view.log) verdicts += line.starts_with("verify: ") ? 1 : 0;
  // One verdict for two requests: the second was dropped while the first ran, not queued for
  // later.
  EXPECT_EQ(verdicts, 1u);
  // A failing check shows its error box once it has ended.
  std::filesystem::create_directories(dir.file("Sample.ini"));
  // The map is to be patched but PMap is missing, which is the failure the box reports after the
  // check has ended.
  write_file(dir.file("tavrinel.ini"), "[Custom]\nShardname=Sample\nPatchMap=1\n");
  driver.desk->log_action(LogAction::ShowChanges);
  driver.settle();
  ASSERT_EQ(driver.view.boxes.size(), 1u);
  EXPECT_EQ(driver.view.boxes[0], "The settings name no patched map.");
}

// Show changes… and Save picture… from the windows draw through the locked reading: while
// another command holds the folder they say so and write nothing.
TEST(Controller, ChangesWaitForTheFolderThatAnotherCommandHolds) {
  TempDir dir;
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nShardname=s\nPatchMap=1\nOMap=" + dir.file("base.map") +
                 "\nPMap=" + dir.file("patched.map") + "\n");
  write_file(dir.file("base.map"), std::string(196 * 4, '\1'));
  write_file(dir.file("patched.map"), std::string(196 * 4, '\1'));
  write_file(dir.file("s_map0.pch"), "");
  ControllerDriver driver;
  driver.start(dir.path());
  {
    const common::RunLock other(dir.path());
    driver.log_entry(LogAction::ShowChanges, "");
    driver.log_entry(LogAction::SavePicture, dir.file("held.png"));
    std::string shown = dir.path();
    // The message names the folder without its trailing separator, so it is taken off before
    // comparing.
    shown.pop_back();
    // One box for each of the two actions. Reading them also empties the list, so the check after
    // the lock is released sees only new errors.
    EXPECT_EQ(driver.error_boxes(),
              std::vector<std::string>(2, "Another run is in progress in " + shown + "."));
    EXPECT_EQ(driver.changes_title(), "");
    EXPECT_FALSE(test::exists(dir.file("held.png")));
  }
  driver.log_entry(LogAction::ShowChanges, "");
  EXPECT_EQ(driver.error_boxes(), std::vector<std::string>{});
  EXPECT_EQ(driver.changes_title(), "Changes");
}

TEST(Controller, ActivationFillsOnlyWhenAnotherFormWasActive) {
  TempDir dir;
  write_file(dir.file("tavrinel.ini"), "[Custom]\nOStatics=stored\nLVersion=0x10\n");
  ControllerDriver driver;
  driver.start(dir.path());
  EXPECT_EQ(driver.field("Edit1"), "stored");
  // Changed in the view without leaving the field, so the file still says "stored". Any refill
  // would show by bringing the old text back.
  driver.view.fields["Edit1"] = "typed";
  // Back from another program, an error box or a file dialog: the same form again.
  driver.desk->form_activated(Form::Other);
  driver.desk->form_activated(Form::Main);
  EXPECT_EQ(driver.field("Edit1"), "typed");
  // The Options dialog fills its controls and rewrites what it shows in another form; its
  // controls store nothing while it fills them.
  driver.desk->form_activated(Form::Options);
  EXPECT_EQ(driver.view.options["Edit9"].text, "16");
  EXPECT_EQ(test::read_file(dir.file("tavrinel.ini")).find("LVersion=16") != std::string::npos,
            true);
  // Now another form of the program was active in between, so the main form is filled from the
  // file and the typed text gives way.
  driver.desk->form_activated(Form::Log);
  driver.desk->form_activated(Form::Main);
  EXPECT_EQ(driver.field("Edit1"), "stored");
}

}  // namespace
}  // namespace tavrinel::desk

namespace tavrinel::desk {
namespace {

TEST(ControlTable, NamesEveryControlOnceAndPlacesItForBothToolkits) {
  for (const auto controls : {main_window_controls(), options_dialog_controls()}) {
    for (const ControlRow& c : controls) {
      // Comparing addresses rather than names catches duplicates: the lookup would return the
      // earlier row, and the later one would fail here.
      EXPECT_EQ(find_control(controls, c.name), &c) << c.name;
      // A parent's row stands before those of its children, so code that goes through the table in
      // order meets the container first.
      EXPECT_TRUE(c.parent.empty() || find_control(controls, c.parent) < &c) << c.name;
    }
  }
  for (const MainField& f : main_fields()) {
    const ControlRow* c = find_control(main_window_controls(), f.control);
    ASSERT_NE(c, nullptr) << f.control;
    EXPECT_EQ(c->kind, ControlKind::Edit);
    // The version has no usual file and belongs to no file group, so its parent is not compared.
    if (!f.usual_file().empty()) {
      EXPECT_EQ(c->parent, f.group);
    }
  }
  for (const OptionField& f : option_fields()) {
    EXPECT_NE(find_control(options_dialog_controls(), f.control), nullptr) << f.control;
  }
  for (const auto& [controls, order] :
       {std::pair{main_window_controls(), main_window_tab_order()},
        std::pair{options_dialog_controls(), options_dialog_tab_order()}}) {
    for (std::string_view name : order) EXPECT_NE(find_control(controls, name), nullptr) << name;
  }
  // Where a toolkit without nested controls puts them: relative to the window or a page.
  struct Row {
    std::string_view name;
    Placement at;
  };
  const auto main = main_window_controls();
  // Each row gives x, y and page, where -1 means placed on the window itself and other values pick
  // a page. A control inside a group box gets the box's position added in, since such a toolkit
  // knows nothing of the box as a parent.
  for (const Row& row : {Row{"Edit5", {8, 188, -1}}, Row{"Edit1", {59, 16, 0}},
                         Row{"Label8", {11, 116, 2}}, Row{"Edit15", {8, 72, 3}}}) {
    const Placement at = placement(main, *find_control(main, row.name));
    EXPECT_EQ(std::tie(at.x, at.y, at.page), std::tie(row.at.x, row.at.y, row.at.page)) << row.name;
  }
  const auto options = options_dialog_controls();
  const Placement info = placement(options, *find_control(options, "Edit3"));
  EXPECT_EQ(std::tie(info.x, info.y, info.page), std::make_tuple(96, 124, -1));
  // The number is the digits at the end of the control's name.
  EXPECT_EQ(control_number("CheckBox6"), 6);
}

}  // namespace
}  // namespace tavrinel::desk
