#include "patch/verdata_patch.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/byte_sum.h"
#include "patch/generator_frame.h"
#include "patch/verdata_index.h"
#include "patch/verdata_search.h"
#include "patch/verdata_walk.h"

namespace tavrinel::patch {
namespace {

// A patched file at least this large has its byte sum taken on a thread of its own.
constexpr std::size_t kOwnThreadSumBytes = std::size_t{4} << 20;

void log_file_issues(GeneratorContext& context, std::string_view role, const std::string& path,
                     const VerdataFileIssues& issues, std::uint32_t count,
                     std::string_view outside_effect) {
  const std::string name = std::string(role) + " verdata " + path;
  if (issues.no_header) {
    context.log(name + " is shorter than 4 bytes and holds no entries");
  } else if (issues.entries_held < count) {
    context.log(name + " is short: it holds " + std::to_string(issues.entries_held) + " of the " +
                std::to_string(count) + " entries that its header counts; the other " +
                std::to_string(count - issues.entries_held) + " take no part");
  }
  if (issues.outside != 0) {
    context.log(name + ": " + std::to_string(issues.outside) +
                " entries with data outside the file " + std::string(outside_effect));
  }
}

}  // namespace

VerdataTotals compare_verdata(common::Bytes base, common::Bytes patched, common::ByteSink& out,
                              VerdataIssues& issues, const LoadSteps& step) {
  VerdataTotals totals;
  // The byte sum reads the patched file from start to end, which the comparison does not: on a
  // large file it runs on a thread of its own beside the comparison.
  std::uint32_t byte_sum = 0;
  std::jthread summing;
  if (patched.size() >= kOwnThreadSumBytes) {
    try {
      summing = std::jthread([&byte_sum, patched] { byte_sum = common::add_byte_sum(0, patched); });
    } catch (const std::system_error&) {
      // No thread to be had (a limit on threads or memory): the sum is taken here instead.
    }
  }
  if (!summing.joinable()) byte_sum = common::add_byte_sum(0, patched);
  const VerdataTable base_table(base);
  const VerdataTable patched_table(patched);
  totals.base_count = base_table.count();
  totals.patched_count = patched_table.count();
  issues = {};
  issues.base.no_header = base_table.no_header();
  issues.base.entries_held = base_table.held();
  issues.patched.no_header = patched_table.no_header();
  issues.patched.entries_held = patched_table.held();

  StepReport report(step, std::uint64_t{base_table.held()} + patched_table.held());
  const auto account = [&](const VerdataEntry& e, common::Bytes data, bool same) {
    if (same) {
      ++totals.same;
      return;
    }
    ++totals.different;
    VerdataEntry written = e;
    written.lookup = totals.data_offset;
    write_verdata_record(out, written, data);
    totals.data_offset += e.length;
  };
  Sweep sweep;
  if (sweep_in_order(base_table, patched_table, report, sweep)) {
    totals.same = sweep.same;
    issues.patched.outside = sweep.outside;
    settle_open(base_table, patched_table, sweep.open, issues.base.outside,
                [&](const VerdataEntry& e, bool same) { account(e, patched_table.data(e), same); });
  } else {
    compare_by_search(base_table, patched_table, report, issues, account);
  }
  if (summing.joinable()) summing.join();
  totals.byte_sum = byte_sum;
  report(report.total());
  return totals;
}

GeneratorResult make_verdata_patch(GeneratorContext& context) {
  auto& base_file = context.input(0);
  auto& patched_file = context.input(1);
  VerdataTotals totals;
  {
    context.log("Loading base Verdata into memory...");
    const common::FileView base(base_file);
    context.log("Loading patched Verdata into memory...");
    const common::FileView patched(patched_file);

    VerdataIssues issues;
    totals = compare_verdata(
        base.bytes(), patched.bytes(), context.output(0), issues,
        [&](std::uint64_t done, std::uint64_t total) { context.loading(done, total); });
    // A file cut short or grown meanwhile leaves nothing of the comparison standing.
    base.check_unchanged();
    patched.check_unchanged();
    log_file_issues(context, "Base", base_file.path(), issues.base, totals.base_count,
                    "match no patched entry");
    log_file_issues(context, "Patched", patched_file.path(), issues.patched, totals.patched_count,
                    "are left out of the patch");
    context.log("Total basics Blocks " + std::to_string(totals.base_count));
    context.log("Total patched Blocks " + std::to_string(totals.patched_count));
    context.log("Different Blocks found : " + std::to_string(totals.different));
    context.log("Same Blocks found : " + std::to_string(totals.same));
  }  // both file views are released here, before the frame closes the output
  return {totals.byte_sum, {}};
}

}  // namespace tavrinel::patch
