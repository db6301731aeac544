/*
 * Runs the patch program with its auto-update settings and compares the two text files that come
 * out: the descriptor (.ini), which names the info file, and the info file (.inf), which carries
 * versions and data file names. The first two tests store settings in a fixture and run from
 * those; the last fills a request and hands it to run_patch itself. Both files take their name
 * from the shard name, so a run without one leaves plain ".ini" and ".inf". Expected texts are
 * exact, CRLF and key order included.
 */
#include "patch/auto_update.h"

#include <gtest/gtest.h>

#include "patch/patch_run.h"
#include "support/run_fixture.h"

namespace tavrinel::patch {
namespace {

using test::read_file;
using test::RunFixture;

TEST(AutoUpdate, WritesTheInfoFileForEachCombinationOfSwitches) {
  struct Case {
    const char* name;
    // Stored setting text: "5" also switches the update on, and the descriptor still says
    // AutoUpdate=1.
    const char* auto_update;
    const char* base;
    // When false, LVersion is left unset, and the info file must hold an empty "Version=" line
    // instead of none.
    bool lversion_stored;
    const char* descriptor_section;  // expected "AutoUpdate" section of the descriptor
    const char* info_file;           // expected info file, or nullptr when it must not exist
  } cases[] = {
      {"off, base on", "0", "1", true, "", nullptr},
      {"on, base off", "1", "0", true, "[AutoUpdate]\r\nAutoUpdate=1\r\nInfo=info.txt\r\n",
       "[AutoUpdate]\r\nUpdate=1\r\nVersion=12\r\nDataFile=patch.zip\r\n"},
      {"both on", "1", "1", true, "[AutoUpdate]\r\nAutoUpdate=1\r\nInfo=info.txt\r\n",
       "[AutoUpdate]\r\nUpdate=1\r\nVersion=12\r\nDataFile=patch.zip\r\nBaseUpdate=1\r\n"
       "BaseVersion=0x10\r\nBaseDataFile=base.zip\r\n"},
      {"on as 5, version never stored", "5", "0", false,
       "[AutoUpdate]\r\nAutoUpdate=1\r\nInfo=info.txt\r\n",
       "[AutoUpdate]\r\nUpdate=1\r\nVersion=\r\nDataFile=patch.zip\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    f.set("Shardname", "s");
    f.set("AutoUpdate", c.auto_update);
    f.set("AutoUpdateBase", c.base);
    f.set("AutoUpdateInfo", "info.txt");
    f.set("AutoUpdateData", "patch.zip");
    f.set("AutoUpdateBaseData", "base.zip");
    f.set("BaseLVersion", "0x10");
    if (c.lversion_stored) f.set("LVersion", "12");
    f.run();
    std::string descriptor = read_file(f.dir.file("s.ini"));
    // No Version is set, so the first section ends in "Version=" and CRLF, 10 characters; the rest
    // is the AutoUpdate section, or nothing when the switch is off.
    EXPECT_EQ(descriptor.substr(descriptor.find("Version=\r\n") + 10), c.descriptor_section);
    if (c.info_file == nullptr) {
      EXPECT_FALSE(test::exists(f.dir.file("s.inf")));
    } else {
      EXPECT_EQ(read_file(f.dir.file("s.inf")), c.info_file);
    }
  }
}

TEST(AutoUpdate, AnEarlierInfoFileLosesItsBaseKeysAndKeepsForeignSections) {
  RunFixture f;
  // Update is already there and keeps its place, while Version and DataFile are added after it.
  test::write_file(
      f.dir.file(".inf"),
      "[Mirror]\r\nUrl=x\r\n[AutoUpdate]\r\nUpdate=1\r\nBaseUpdate=1\r\nBaseVersion=3\r\n");
  f.set("AutoUpdate", "1");
  f.set("LVersion", "4");
  f.run();
  EXPECT_EQ(read_file(f.dir.file(".inf")),
            "[Mirror]\r\nUrl=x\r\n[AutoUpdate]\r\nUpdate=1\r\nVersion=4\r\nDataFile=\r\n");

  f.set("AutoUpdate", "0");
  f.set("LVersion", "5");
  f.run();
  EXPECT_EQ(read_file(f.dir.file(".inf")),
            "[Mirror]\r\nUrl=x\r\n[AutoUpdate]\r\nUpdate=1\r\nVersion=4\r\nDataFile=\r\n")
      << "auto-update off leaves the info file untouched";
  // The first run switched auto-update on in this same descriptor, so its section must be gone
  // after the second.
  EXPECT_EQ(read_file(f.dir.file(".ini")).find("AutoUpdate"), std::string::npos);
}

// Values reach the descriptor and the info file as the front end gives them; one that holds a
// line break (CR, LF or CRLF) keeps its first line only, so that nothing after the break can
// make a key or a section of its own.
TEST(AutoUpdate, ValuesWithLineBreaksStayOnTheirLineInTheDescriptorAndTheInfoFile) {
  RunFixture f;
  f.set("Shardname", "s");
  RunRequest request = f.full_request();
  request.ip = "1.2.3.4\rVersion=99";
  // Uncut, this would put an AutoUpdate section with the value 0 ahead of the real one.
  request.version = "7\r\n[AutoUpdate]\r\nAutoUpdate=0";
  request.auto_update.on = true;
  request.auto_update.info = "info.txt\r[Mirror]\rUrl=x";
  request.auto_update.data = "patch.zip\nBaseUpdate=1";
  // A break at the very end must leave "12" without adding an empty line.
  request.auto_update.version = "12\r";
  request.auto_update.base = true;
  request.auto_update.base_data = "base.zip\r\nBaseVersion=0";
  request.auto_update.base_version = "3\r\n";
  run_patch(request, f.observer);
  EXPECT_EQ(read_file(f.dir.file("s.ini")),
            "[Custom]\r\nShardName=s\r\nIP=1.2.3.4\r\nVersion=7\r\n"
            "[AutoUpdate]\r\nAutoUpdate=1\r\nInfo=info.txt\r\n");
  EXPECT_EQ(read_file(f.dir.file("s.inf")),
            "[AutoUpdate]\r\nUpdate=1\r\nVersion=12\r\nDataFile=patch.zip\r\nBaseUpdate=1\r\n"
            "BaseVersion=3\r\nBaseDataFile=base.zip\r\n");
}

}  // namespace
}  // namespace tavrinel::patch
