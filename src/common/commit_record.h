// The commit record's text, as FileCommit writes it and recovery reads it back: a header line, the
// command and its start, one "file <staged> <target>" line per file with names escaped, and an
// end line with the count of files and a sum of the lines before it.
//   const ParsedRecord parsed = parse_record(text);
//   if (parsed.state == ParsedRecord::State::Complete) { /* parsed.record.files ... */ }
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrinel::common::commit_record {

inline constexpr std::string_view kRecordHeader = "tavrinel commit record";

struct Record {
  std::string command;
  std::string started;
  std::vector<std::pair<std::string, std::string>> files;  // staged name, target name
};

// What a record's text is: complete (every line up to its end line, whose count and sum match),
// torn (no end line yet: the record was never complete, so nothing was renamed after it) or
// damaged (an end line, but what comes before it is not what the end line vouches for).
struct ParsedRecord {
  enum class State { Complete, Torn, Damaged } state = State::Torn;
  Record record;
  std::string damage;  // for Damaged: what is wrong
};

// Names go into the record with every byte that could split a line or a field written as %XX.
std::string escaped(std::string_view name);
// The name that escaped gave text for; nullopt for a bad escape.
std::optional<std::string> unescaped(std::string_view text);

// A plain name in the folder itself: no folder part, no "." or "..", not the record.
bool plain_name(std::string_view name);
// A name of the record: a plain name in the folder, or "sub/name" in a subfolder of it. Gives
// the subfolder ("" for the folder itself) and the plain name, or nullopt for anything else.
std::optional<std::pair<std::string, std::string>> record_name(std::string_view name);

// The time now, as the record's "started" line gives it ("2026-05-01 12:00:00 UTC").
std::string utc_now();
// The mark of a record's integrity: FNV-1a (64 bits) of every byte before its end line, in hex.
std::string record_sum(std::string_view text);
ParsedRecord parse_record(std::string_view whole);

// Text from a record or a name, fit to be printed: control characters (C0, DEL and C1, which a
// terminal takes as commands) each shown as "?".
std::string printable(std::string_view text);

}  // namespace tavrinel::common::commit_record
