#include "check/block_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "check/zip_writer.h"

namespace tavrinel::check {
namespace {

// The window of deflate: the most that a block can refer back into the one before.
constexpr std::size_t kWindow = std::size_t{1} << 15;

// A raw deflate stream (no zlib header, as ZIP stores it), ended however its user ends.
class Stream {
 public:
  Stream() {
    if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw ZipError("Not enough memory to compress");
    }
  }
  ~Stream() { deflateEnd(&z_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
};

struct Job {
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> dictionary;  // the end of the block before; empty for the first
  bool last = false;
  std::vector<std::uint8_t> output;
  std::uint32_t crc = 0;
  bool failed = false;  // zlib refused the block
  bool done = false;
  std::exception_ptr error;
};

// One block deflated by a stream reset for it: what it makes depends on the block and its
// dictionary alone.
void deflate_job(Stream& stream, Job& job) {
  z_stream& z = stream.z();
  if (deflateReset(&z) != Z_OK ||
      (!job.dictionary.empty() &&
       deflateSetDictionary(&z, job.dictionary.data(), static_cast<uInt>(job.dictionary.size())) !=
           Z_OK)) {
    job.failed = true;
    return;
  }
  std::uint8_t spare = 0;
  job.output.resize(static_cast<std::size_t>(deflated_bound(job.input.size())));
  z.next_in = job.input.empty() ? &spare : job.input.data();
  z.avail_in = static_cast<uInt>(job.input.size());
  const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
  std::size_t produced = 0;
  for (;;) {
    z.next_out = job.output.data() + produced;
    z.avail_out = static_cast<uInt>(job.output.size() - produced);
    const int result = deflate(&z, flush);
    if (result == Z_STREAM_ERROR) {
      job.failed = true;
      return;
    }
    produced = job.output.size() - z.avail_out;
    const bool finished = job.last ? result == Z_STREAM_END : z.avail_out != 0;
    if (finished) break;
    job.output.resize(job.output.size() * 2);
  }
  job.output.resize(produced);
  job.crc = static_cast<std::uint32_t>(crc32(crc32(0L, nullptr, 0),
                                             job.input.empty() ? &spare : job.input.data(),
                                             static_cast<uInt>(job.input.size())));
}

}  // namespace

std::uint64_t deflated_bound(std::uint64_t size) {
  // zlib's bound for one stream (its stored blocks: 5 bytes in at most every 16 KiB) with room to
  // spare, and a sync flush at the end of each block.
  return size + (size >> 11) + 32 * (size / kDeflateBlock + 1);
}

class BlockDeflater::Pool {
 public:
  explicit Pool(unsigned threads) {
    for (unsigned i = 0; threads > 1 && i < threads; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: those started do the work
      }
    }
  }
  ~Pool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    workers_.clear();
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

  // Deflates job on a thread of the pool, or here when the pool has none.
  void start(Job& job) {
    if (workers_.empty()) {
      if (!own_) own_.emplace();
      deflate_job(*own_, job);
      job.done = true;
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      todo_.push_back(&job);
    }
    work_ready_.notify_one();
  }
  void wait(Job& job) {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [&job] { return job.done; });
  }

 private:
  void work() {
    std::optional<Stream> stream;
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
        if (todo_.empty()) return;
        job = todo_.front();
        todo_.pop_front();
      }
      try {
        if (!stream) stream.emplace();
        deflate_job(*stream, *job);
      } catch (...) {
        job->error = std::current_exception();
      }
      {
        const std::lock_guard lock(mutex_);
        job->done = true;
      }
      job_done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::deque<Job*> todo_;
  bool stopping_ = false;
  std::optional<Stream> own_;
  std::vector<std::jthread> workers_;  // last: joined before the rest is destroyed
};

BlockDeflater::BlockDeflater(unsigned threads)
    : pool_(std::make_unique<Pool>(
          threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency()))) {}

BlockDeflater::~BlockDeflater() = default;

unsigned BlockDeflater::threads() const { return pool_->threads(); }

DeflateSum BlockDeflater::deflate(
    common::InputFile& in,
    const std::function<void(common::Bytes deflated, std::size_t read)>& emit) {
  // Two blocks in flight per thread keep every thread busy while the results go out in order.
  const std::size_t most_in_flight = std::max<std::size_t>(1, 2 * std::size_t{pool_->threads()});
  std::deque<std::unique_ptr<Job>> flight;
  // However this ends, no thread may still work on a block of it.
  struct Drain {
    Pool& pool;
    std::deque<std::unique_ptr<Job>>& flight;
    ~Drain() {
      for (auto& job : flight) pool.wait(*job);
    }
  } drain{*pool_, flight};

  DeflateSum sum;
  sum.crc = static_cast<std::uint32_t>(crc32(0L, nullptr, 0));
  const auto finish_first = [&] {
    Job& job = *flight.front();
    pool_->wait(job);
    if (job.error) std::rethrow_exception(job.error);
    if (job.failed) throw ZipError("Unable to compress " + in.path());
    sum.crc = static_cast<std::uint32_t>(
        crc32_combine(sum.crc, job.crc, static_cast<z_off_t>(job.input.size())));
    sum.size += job.input.size();
    sum.deflated += job.output.size();
    emit(common::Bytes(job.output.data(), job.output.size()), job.input.size());
    flight.pop_front();
  };
  const auto read_block = [&in] {
    std::vector<std::uint8_t> block(kDeflateBlock);
    block.resize(in.read(block));
    return block;
  };

  in.rewind();
  std::vector<std::uint8_t> block = read_block();
  std::vector<std::uint8_t> dictionary;
  for (;;) {
    // The last block ends the stream: a short block, or one that the end of the file follows.
    bool last = block.size() < kDeflateBlock;
    std::vector<std::uint8_t> next;
    if (!last) {
      next = read_block();
      last = next.empty();
    }
    auto job = std::make_unique<Job>();
    job->last = last;
    job->dictionary.swap(dictionary);  // leaves the next block's empty until it is filled
    job->input = std::move(block);
    if (!last) {
      const std::size_t keep = std::min(kWindow, job->input.size());
      dictionary.assign(job->input.end() - static_cast<std::ptrdiff_t>(keep), job->input.end());
    }
    if (flight.size() >= most_in_flight) finish_first();
    pool_->start(*job);
    flight.push_back(std::move(job));
    if (last) break;
    block = std::move(next);
  }
  while (!flight.empty()) finish_first();
  return sum;
}

}  // namespace tavrinel::check
