// The checks of one kind each (verify_map.cpp, verify_indexed.cpp, verify_verdata.cpp) and the
// texts that the report shares with them; private to the check.
#pragma once

#include <cstdint>
#include <string>

#include "check/verify.h"
#include "patch/block_reader.h"
#include "patch/patch_kind.h"

namespace tavrinel::check {

template <typename T>
std::string num(T n) {
  return std::to_string(n);
}

// The most of one block's data that is held at once: longer blocks are compared in pieces.
inline constexpr std::size_t kPiece = patch::ForwardBlockReader::kMostView;

// "1 block", "3 blocks"; "1 entry", "3 entries".
std::string blocks_text(std::uint32_t n);
std::string entries_text(std::uint32_t n);

// Each verifies one kind's patch files into report; a file that cannot be read throws
// common::FileError.
void verify_map(const patch::KindFiles& kind, KindReport& report);
void verify_indexed(const patch::KindFiles& kind, KindReport& report);
void verify_verdata(const patch::KindFiles& kind, KindReport& report);

}  // namespace tavrinel::check
