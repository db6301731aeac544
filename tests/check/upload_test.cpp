// What the players' updater meets on the way: the HTTP client against a real server on the
// loopback address (files, a status, redirects, silence, no server, no TLS), and the archive
// reader on archives made by hand, stored and deflated in flushed blocks, whole and damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/http_get.h"
#include "check/zip_reader.h"
#include "common/file.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/vector_sink.h"
#include "support/zip_builder.h"

namespace tavrinel::check {
namespace {

using test::HttpServer;
using test::TempDir;
using test::ZipBuilder;

std::string text_of(const test::VectorSink& sink) {
  return std::string(sink.bytes.begin(), sink.bytes.end());
}

// The pointers are borrowed, so the strings behind them must outlive the table. An empty
// reason_start accepts any reason, and the status of an unreachable case is not compared.
struct Fetch {
  const char* case_name;
  const char* path;
  HttpOutcome outcome;
  long status;
  const char* reason_start;  // of an unreachable answer
  const char* body;
};

TEST(HttpGet, AnswersAsTheServerScriptsThem) {
  TempDir site;
  std::string big(300'000, 'x');
  // The running alphabet makes a lost or misplaced piece show, unless it shifts the text by a
  // multiple of 26. It also holds no zero byte, which would end the body early when it is read
  // through c_str().
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  test::write_file(site.file("Sample.inf"), "[AutoUpdate]\r\nUpdate=1\r\n");
  test::write_file(site.file("big.zip"), big);
  HttpServer server(site.path());
  server.status("/gone", 410);
  server.redirect("/old/Sample.inf", "/Sample.inf");
  // The first hop is given a full URL and the second a bare path, so both forms of target are
  // followed. Two hops stay within the limit of 3 set below, while the loop runs past it.
  server.redirect("/hop1", server.url("hop2"));
  server.redirect("/hop2", "/Sample.inf");
  server.redirect("/loop", "/loop");
  server.stall("/silent");
  const std::vector<Fetch> cases = {
      {"a file", "Sample.inf", HttpOutcome::Received, 200, "", "[AutoUpdate]\r\nUpdate=1\r\n"},
      {"a large file", "big.zip", HttpOutcome::Received, 200, "", big.c_str()},
      {"a missing file", "Missing.zip", HttpOutcome::Status, 404, "", ""},
      {"a scripted status", "gone", HttpOutcome::Status, 410, "", ""},
      {"a redirect", "old/Sample.inf", HttpOutcome::Received, 200, "",
       "[AutoUpdate]\r\nUpdate=1\r\n"},
      {"two redirects", "hop1", HttpOutcome::Received, 200, "", "[AutoUpdate]\r\nUpdate=1\r\n"},
      {"a redirect loop", "loop", HttpOutcome::Unreachable, 0, "more than 3 redirects", ""},
      {"a server that stalls", "silent", HttpOutcome::Unreachable, 0,
       "timed out: no answer within 1 s", ""},
  };
  HttpOptions options;
  // Both limits appear in the expected reasons of the table, "within 1 s" and "more than 3
  // redirects", so they have to change together.
  options.timeout_seconds = 1;
  options.max_redirects = 3;
  for (const Fetch& c : cases) {
    SCOPED_TRACE(c.case_name);
    test::VectorSink body;
    const HttpResult r = http_get(server.url(c.path), body, options);
    EXPECT_EQ(r.outcome, c.outcome) << r.reason;
    if (c.outcome != HttpOutcome::Unreachable) {
      EXPECT_EQ(r.status, c.status);
    }
    // Searching backwards from position 0 can match only there, which makes this a test of how the
    // reason starts.
    EXPECT_EQ(r.reason.rfind(c.reason_start, 0), 0u) << r.reason;
    // Only a 2xx answer's body reaches the sink.
    EXPECT_EQ(text_of(body), c.body);
    if (c.outcome == HttpOutcome::Received) {
      EXPECT_EQ(r.bytes, std::string(c.body).size());
    }
  }
}

TEST(HttpGet, NamesWhyNoAnswerCame) {
  TempDir site;
  test::write_file(site.file("Sample.inf"), "[AutoUpdate]\r\n");
  unsigned short closed_port = 0;
  {
    // The port is noted while the server runs, and the inner scope ends that server before any
    // request is made. The refused connection is thus tried on a port that was really in use.
    HttpServer gone(site.path());
    closed_port = gone.port();
  }
  HttpServer server(site.path());
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    const char* reason_start;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/Sample.inf", "could not connect"},
      // A plain HTTP server does not speak TLS: the handshake fails.
      {"https://127.0.0.1:" + port + "/Sample.inf", "TLS error"},
      {"ftp://127.0.0.1:" + port + "/Sample.inf", "not an http or https URL"},
      {"Sample.inf", "not an http or https URL"},
  };
  HttpOptions options;
  options.timeout_seconds = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    test::VectorSink body;
    const HttpResult r = http_get(c.url, body, options);
    EXPECT_EQ(r.outcome, HttpOutcome::Unreachable);
    EXPECT_EQ(r.reason.rfind(c.reason_start, 0), 0u) << r.reason;
    EXPECT_TRUE(body.bytes.empty());
  }
}

// The same bytes on every run, and a shorter result is the start of a longer one. The
// multiplication wraps modulo 2^32 by design, and the top byte is taken because the low bits of
// such a generator repeat after short periods.
std::string noise(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TEST(ZipReader, TakesStoredAndDeflatedMembers) {
  TempDir dir;
  const std::string runs(200'000, 'r');
  const std::string random = noise(150'000);
  ZipBuilder zip;
  zip.add("Sample.ini", "[Custom]\r\nPatchMap=1\r\n", ZipBuilder::Stored);
  zip.add("Sample_map0.pch", runs, ZipBuilder::Deflated, 5);
  zip.add("noise.mul", random, ZipBuilder::Deflated, 1);
  zip.add("empty.pch", "", ZipBuilder::Stored);
  zip.add("empty-deflated.pch", "", ZipBuilder::Deflated, 1);
  zip.add("big-stored.mul", random, ZipBuilder::Stored);
  test::write_file(dir.file("a.zip"), zip.bytes());

  common::InputFile file(dir.file("a.zip"));
  ZipReader reader(file, "a.zip");
  ASSERT_EQ(reader.members().size(), 6u);
  // The archive holds Sample.ini, one letter away, so a loose match of names would show here.
  EXPECT_EQ(reader.find("Sample.inf"), nullptr);
  const std::vector<std::pair<const char*, std::string>> expected = {
      {"Sample.ini", "[Custom]\r\nPatchMap=1\r\n"},
      {"Sample_map0.pch", runs},
      {"noise.mul", random},
      {"empty.pch", ""},
      {"empty-deflated.pch", ""},
      {"big-stored.mul", random}};
  for (const auto& [name, content] : expected) {
    SCOPED_TRACE(name);
    const ZipMember* m = reader.find(name);
    ASSERT_NE(m, nullptr);
    test::VectorSink out;
    reader.extract(*m, out);
    // Compared inside EXPECT_TRUE so that a failure does not print up to 200,000 bytes.
    EXPECT_TRUE(text_of(out) == content);
  }
}

TEST(ZipReader, RefusesDamagedArchives) {
  TempDir dir;
  const std::string data = noise(70'000);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // part of the ZipError's
  };
  ZipBuilder bad_crc;
  // The same entry as in the good archive below but for the last two arguments, so the CRC is all
  // that should be wrong with it.
  bad_crc.add("m.pch", data, ZipBuilder::Deflated, 2, -1, 1);
  ZipBuilder bad_method;
  bad_method.add("m.pch", data, ZipBuilder::Stored, 1, 12);
  ZipBuilder good;
  good.add("m.pch", data, ZipBuilder::Deflated, 2);
  std::string flipped = good.bytes();
  // The 30-byte local header and the 5 letters of the name end at byte 35, so byte 40 lies in the
  // deflated data. The change may surface as a broken stream or as a wrong CRC, which is why its
  // case expects only the start of the message.
  flipped[40] = static_cast<char>(flipped[40] ^ 0x55);
  const std::string whole = good.bytes();
  const std::vector<Case> cases = {
      {"a wrong CRC", bad_crc.bytes(), "m.pch in x.zip: its CRC does not match"},
      {"another method", bad_method.bytes(), "m.pch in x.zip: it is packed with method 12"},
      {"a byte changed in the data", flipped, "m.pch in x.zip: "},
      {"an archive cut short", whole.substr(0, whole.size() - 10), "x.zip: it has no end"},
      {"no archive at all", "[Custom]\r\n", "x.zip: it is too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(dir.file("x.zip"), c.bytes);
    // Stays in place when nothing is thrown, so a damaged archive that is accepted fails the
    // search below.
    std::string message = "(no error)";
    try {
      common::InputFile file(dir.file("x.zip"));
      ZipReader reader(file, "x.zip");
      test::VectorSink out;
      // Extracting every member lets a fault count whether it shows on opening the archive or only
      // on unpacking. Both steps sit in the try block, and the file object is gone before the next
      // case writes x.zip again.
      for (const ZipMember& m : reader.members()) reader.extract(m, out);
    } catch (const ZipError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace tavrinel::check
