// Walks the kinds' table and asks each place that treats the kinds whether it knows every kind:
// the settings a request is read from, the client's file names, the run's files, the check, the
// desktop's fields, options and controls, the command line's help and the sample world.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/kind_checks.h"
#include "cli/cli_app.h"
#include "desk/fields.h"
#include "desk/layout.h"
#include "desk/options.h"
#include "patch/client_files.h"
#include "patch/patch_kind.h"
#include "patch/run_files.h"
#include "patch/run_request.h"
#include "sample/sample_world.h"
#include "settings/ini_snapshot.h"
#include "settings/settings_keys.h"
#include "support/temp_dir.h"

namespace tavrinel::patch {
namespace {

// Each input is bound by reference, so the pointers lead into the table itself and not to copies.
// The main window test relies on this: it tells base inputs from patched ones by comparing
// addresses.
std::vector<const KindInput*> all_inputs() {
  std::vector<const KindInput*> inputs;
  for (const PatchKind* kind : patch_kinds()) {
    for (const KindInput& input : kind->inputs) inputs.push_back(&input);
  }
  return inputs;
}

// The value is made from the key, so inputs with different keys get different values: a key "A"
// gives "path-of-A". A value that lands in another input's member therefore shows up as a
// mismatch.
std::string value_of(std::string_view key) { return "path-of-" + std::string(key); }

TEST(KindTable, EachKindHasTheInputsAndPatchFilesOfItsShape) {
  EXPECT_EQ(patch_kinds().size(), kKindCount);
  std::set<KindId> ids;
  for (const PatchKind* kind : patch_kinds()) {
    SCOPED_TRACE(kind->name);
    // insert() reports false in second when the id is already in the set, so two kinds sharing an
    // id fail here.
    EXPECT_TRUE(ids.insert(kind->id).second);
    // Compares addresses, not contents: the lookup by id must lead to the very entry that the walk
    // over the table is at.
    EXPECT_EQ(&patch_kind(kind->id), kind);
    // Counts the files of one side. An index-and-data kind has two, hence four inputs and two
    // output suffixes; a kind of another shape has one, hence two inputs and one suffix.
    const std::size_t files = kind->shape == KindShape::IndexAndData ? 2 : 1;
    ASSERT_EQ(kind->inputs.size(), 2 * files);
    EXPECT_EQ(kind->output_suffixes.size(), files);
    EXPECT_EQ(kind->indexed(), files == 2);
    ASSERT_NE(kind->work, nullptr);
    EXPECT_FALSE(kind->banner.empty());
    EXPECT_FALSE(kind->sum_key.empty());
    EXPECT_FALSE(kind->texts.help.empty());
  }
}

TEST(KindTable, EveryKeyIsDistinctAndRequestFromSettingsFillsItsMember) {
  // The set starts with the three keys that belong to no kind, so an input, switch or sum key that
  // repeats one of them fails just as a repeat among the kinds does.
  std::set<std::string_view> keys = {settings::key::kVersion, settings::key::kShardname,
                                     settings::key::kIP};
  // The text gives a path for every input but sets no switch. It serves as it stands for the
  // request with all kinds off, and as the stem to which each switch is added in turn.
  std::string text = "[Custom]\n";
  for (const KindInput* input : all_inputs()) {
    EXPECT_TRUE(keys.insert(input->key).second) << input->key;
    text += std::string(input->key) + "=" + value_of(input->key) + "\n";
  }
  for (const PatchKind* kind : patch_kinds()) {
    EXPECT_TRUE(keys.insert(kind->switch_key).second) << kind->switch_key;
    EXPECT_TRUE(keys.insert(kind->sum_key).second) << kind->sum_key;
  }

  const RunRequest none = request_from_settings(settings::IniSnapshot(text), "/w/");
  for (const KindInput* input : all_inputs()) {
    // The role is a pointer to a member of RunRequest, so this reads the member that the table
    // assigns to the key and shows that the settings reader filled that one.
    EXPECT_EQ(none.*input->role, value_of(input->key)) << input->key;
  }
  // Each switch turns on its own kind alone.
  for (const PatchKind* on : patch_kinds()) {
    // [Custom] is the only section and the text ends in a line break, so the added line still
    // falls under [Custom].
    const std::string with_switch = text + std::string(on->switch_key) + "=1\n";
    const RunRequest request = request_from_settings(settings::IniSnapshot(with_switch), "/w/");
    for (const PatchKind* kind : patch_kinds()) {
      // Compared for every pair of kinds: the switch must be true for the kind turned on and false
      // for each other one, which also catches two kinds that share a member.
      EXPECT_EQ(request.*kind->switch_on, kind == on) << on->switch_key << " " << kind->name;
      EXPECT_FALSE(none.*kind->switch_on);
    }
  }
}

TEST(KindTable, TheRunsFilesFollowTheTable) {
  RunRequest request;
  request.shard_name = "Shard";
  std::set<std::string> client_names;
  for (const PatchKind* kind : patch_kinds()) {
    SCOPED_TRACE(kind->name);
    for (const KindInput& input : kind->inputs) {
      // Fills every input's member while walking the table; the RunFiles built further down reads
      // its paths from this request.
      request.*input.role = value_of(input.key);
      EXPECT_EQ(client_file_name(input.role), input.client_file);
    }
    // A copy's files have names of their own: pack puts the patched ones side by side.
    for (std::size_t i = 0; i < kind->base_inputs().size(); ++i) {
      // The two sides run in parallel: input i of the base and input i of the patched side stand
      // for the same client file. Only the base name goes into the set, since the patched one
      // would always count as a repeat.
      EXPECT_EQ(kind->base_inputs()[i].client_file, kind->patched_inputs()[i].client_file);
      EXPECT_TRUE(client_names.insert(std::string(kind->base_inputs()[i].client_file)).second);
    }
  }
  // The version is a member of the same type as the paths but no kind's input, so the lookup must
  // answer with an empty name.
  EXPECT_EQ(client_file_name(&RunRequest::version), "");

  std::set<std::string> outputs;
  std::size_t inputs = 0;
  // No switch was set in the request, yet the totals at the end of the test demand the inputs of
  // every kind: RunFiles lists all kinds, not just those switched on.
  const RunFiles run(request);
  for (const KindFiles& files : run.kinds()) {
    SCOPED_TRACE(files.kind->name);
    std::vector<std::string> expected;
    for (const KindInput& input : files.kind->inputs) expected.push_back(value_of(input.key));
    EXPECT_EQ(files.inputs(), expected);
    inputs += expected.size();
    // Base followed by patched must give the whole list in table order, so the two halves neither
    // overlap nor leave out an input.
    std::vector<std::string> base = files.base_inputs(), patched = files.patched_inputs();
    base.insert(base.end(), patched.begin(), patched.end());
    EXPECT_EQ(base, expected);
    ASSERT_EQ(files.outputs().size(), files.kind->output_suffixes.size());
    for (std::size_t i = 0; i < files.outputs().size(); ++i) {
      EXPECT_EQ(files.outputs()[i], "Shard" + std::string(files.kind->output_suffixes[i]));
      // One set spans all kinds, because two kinds with the same output name would write over each
      // other's patch in one run.
      EXPECT_TRUE(outputs.insert(files.outputs()[i]).second) << files.outputs()[i];
    }
    const std::vector<std::string> out = files.outputs();
    // The sum is taken over the last output where the kind says DataPatch, and otherwise over the
    // last input, which is on the patched side because the patched inputs follow the base ones.
    EXPECT_EQ(files.summed_file(),
              files.kind->sum_over == SumOver::DataPatch ? out.back() : expected.back());
  }
  EXPECT_EQ(inputs, kKindInputCount);
  EXPECT_EQ(run.inputs().size(), kKindInputCount);
}

TEST(KindTable, TheCheckHasAnEntryForEveryKind) {
  for (const PatchKind* kind : patch_kinds()) {
    SCOPED_TRACE(kind->name);
    const check::KindCheck& entry = check::kind_check(kind->id);
    // Compares the entry's own id with the one asked for, so an entry that stands in another
    // kind's place is caught even when all its functions are set.
    EXPECT_EQ(entry.id, kind->id);
    EXPECT_NE(entry.verify, nullptr);
    EXPECT_NE(entry.counts, nullptr);
    EXPECT_NE(entry.units, nullptr);
    EXPECT_NE(entry.apply, nullptr);
    EXPECT_NE(entry.compare_applied, nullptr);
  }
}

TEST(KindTable, TheMainWindowHasAFieldForEveryInputOnItsKindsPage) {
  const auto controls = desk::main_window_controls();
  std::size_t pages = 0, shown = 0;
  for (const desk::ControlRow& c : controls) {
    pages += c.kind == desk::ControlKind::Page ? 1 : 0;
    shown += c.field.role != nullptr ? 1 : 0;
  }
  EXPECT_EQ(pages, kKindCount);
  EXPECT_EQ(shown, kKindInputCount + 1);  // and the version

  for (const KindInput* input : all_inputs()) {
    SCOPED_TRACE(input->key);
    const PatchKind* kind = kind_of_input(input->role);
    ASSERT_NE(kind, nullptr);
    // Gathers every field with this role instead of stopping at the first, so that a second field
    // for the same input fails as surely as a missing one.
    std::vector<const desk::MainField*> fields;
    for (const desk::MainField& f : desk::main_fields()) {
      if (f.role == input->role) fields.push_back(&f);
    }
    // This has to be an ASSERT: the next line reads the first element, which an empty list does
    // not have.
    ASSERT_EQ(fields.size(), 1u);
    const desk::MainField& field = *fields[0];
    EXPECT_EQ(field.key, input->key);
    EXPECT_EQ(field.usual_file(), input->client_file);
    // From here the test climbs the window by parent: the edit control sits in the field's group,
    // and the group on the page of the input's kind.
    const desk::ControlRow* edit = desk::find_control(controls, field.control);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->kind, desk::ControlKind::Edit);
    EXPECT_EQ(edit->parent, field.group);
    const desk::ControlRow* group = desk::find_control(controls, field.group);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->parent, kind->texts.page);
    // An input is a base one if its address lies within the span of the base inputs. With four
    // inputs, the first two are inside it and the last two are past its end.
    const bool base = kind->base_inputs().data() <= input &&
                      input < kind->base_inputs().data() + kind->base_inputs().size();
    EXPECT_EQ(group->text, base ? kind->texts.base_group : kind->texts.patched_group);
    // An input may have no label text, and then no label is looked for. Otherwise it is counted
    // within the field's own group, so an equal text in another group neither helps nor disturbs.
    if (!input->label.empty()) {
      std::size_t labels = 0;
      for (const desk::ControlRow& c : controls) {
        labels +=
            c.kind == desk::ControlKind::Label && c.parent == field.group && c.text == input->label
                ? 1
                : 0;
      }
      EXPECT_EQ(labels, 1u);
    }
  }
}

TEST(KindTable, TheOptionsDialogHasACheckBoxForEverySwitch) {
  std::size_t switches = 0;
  for (const desk::ControlRow& c : desk::options_dialog_controls()) {
    switches += c.switch_on != nullptr ? 1 : 0;
  }
  EXPECT_EQ(switches, kKindCount);
  for (const PatchKind* kind : patch_kinds()) {
    SCOPED_TRACE(kind->name);
    // The lookup the other way round, from the switch's member back to its kind, must give the
    // same table entry.
    EXPECT_EQ(kind_of_switch(kind->switch_on), kind);
    std::vector<const desk::OptionField*> options;
    // Options are matched by settings key, while the count above went by the switch member of the
    // controls; together they tie key, option and check box to one kind.
    for (const desk::OptionField& f : desk::option_fields()) {
      if (f.key == kind->switch_key) options.push_back(&f);
    }
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0]->kind, desk::OptionKind::Switch);
    const desk::ControlRow* box =
        desk::find_control(desk::options_dialog_controls(), options[0]->control);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, desk::ControlKind::CheckBox);
    EXPECT_EQ(box->text, kind->texts.switch_caption);
  }
}

TEST(KindTable, RunHelpNamesEveryKey) {
  test::TempDir dir;
  // run_cli takes the arguments as main does, as writable char pointers. The strings own that
  // storage and must outlive the call; the closing null is not part of the count of 3.
  std::string arg0 = "tavrinel-cli", arg1 = "run", arg2 = "--help";
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  testing::internal::CaptureStdout();
  cli::run_cli(3, argv);
  const std::string help = testing::internal::GetCapturedStdout();
  for (const PatchKind* kind : patch_kinds()) {
    std::string keys;
    // Joins the keys in table order, as in "A, B", so the help must print a kind's keys side by
    // side in that order; each key appearing somewhere is not enough.
    for (const KindInput& input : kind->inputs)
      keys.append(keys.empty() ? "" : ", ").append(input.key);
    EXPECT_NE(help.find(keys), std::string::npos) << keys;
    EXPECT_NE(help.find(kind->switch_key), std::string::npos) << kind->switch_key;
    EXPECT_NE(help.find(kind->texts.help), std::string::npos) << kind->texts.help;
  }
}

TEST(KindTable, TheSampleWorldNamesAndWritesEveryInputOfEveryKind) {
  test::TempDir dir;
  sample::SampleOptions options;
  options.small = true;
  options.changes = 3;
  options.verdata_entries = 20;
  sample::write_sample_world(dir.path(), options);
  // The request is read back from the directory just written, so the test covers the settings that
  // the sample leaves there as well as its files.
  const RunRequest request = request_from_working_directory(dir.path());
  for (const PatchKind* kind : patch_kinds()) {
    SCOPED_TRACE(kind->name);
    EXPECT_TRUE(request.*kind->switch_on);
    for (const KindInput& input : kind->base_inputs()) {
      EXPECT_EQ(request.*input.role, "base/" + std::string(input.client_file));
    }
    for (const KindInput& input : kind->patched_inputs()) {
      EXPECT_EQ(request.*input.role, "patched/" + std::string(input.client_file));
    }
    for (const KindInput& input : kind->inputs) {
      // The paths in the request are relative to the sample's directory, so they are joined to it
      // before the file is looked for.
      EXPECT_TRUE(test::exists(dir.file(request.*input.role))) << request.*input.role;
    }
  }
  // Every file of the world is one that it names.
  EXPECT_EQ(sample::sample_world_files().size(), 1 + kKindInputCount);
}

}  // namespace
}  // namespace tavrinel::patch
