// Deflate of a PDF's streams, off the drawing thread: streams are queued (at most a few per
// thread, so memory stays flat), compressed by worker threads, and taken back in the order
// they were queued. Buffers go round: a finished job's buffers serve the next streams, so
// the allocator stays out of the page loop. Without threads, streams are compressed as
// they are queued.
#pragma once

#include <libdeflate.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvel::dev::pdf {

/// Compresses `in` into `*out` (zlib format, as /FlateDecode reads it) with `compressor`;
/// false when that fails. `out` keeps its room for the next call.
bool DeflateInto(libdeflate_compressor* compressor, std::string_view in,
                 std::vector<unsigned char>* out);

class DeflatePool {
 public:
  /// One compressed stream.
  struct Job {
    int tag = 0;                     // the caller's: the object number
    std::string raw;                 // the stream as made
    std::vector<unsigned char> out;  // compressed
    bool done = false;
    bool ok = true;
  };

  /// Up to `threads` worker threads, started as streams wait for them from the second on
  /// (0: compress in the calling thread); deflate `level` (1-12).
  DeflatePool(int threads, int level);
  ~DeflatePool();
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;

  /// An empty job to fill (its buffers reused).
  std::unique_ptr<Job> Take();
  /// Queues a filled job; waits while the queue is full.
  void Submit(std::unique_ptr<Job> job);
  /// The oldest job queued, once compressed; null when none is queued, or with `wait` false
  /// when the oldest is not done yet.
  std::unique_ptr<Job> Next(bool wait);
  /// Gives a job's buffers back for later streams.
  void Give(std::unique_ptr<Job> job);
  int threads() const { return static_cast<int>(m_threads.size()); }
  /// Ends the threads (the streams they were given are dropped: take every stream first)
  /// and lets the buffers go; CallerCompressor stays.
  void Stop();
  /// The compressor of the thread that submits (made when first asked; null when out of
  /// memory): it compresses the streams without threads, and the caller's other streams, so
  /// that a short document sets up one compressor, not two.
  libdeflate_compressor* CallerCompressor();

 private:
  void Work();

  const int m_level;
  size_t m_maxThreads;
  size_t m_limit = 2;
  size_t m_idle = 0;                          // threads waiting for a stream (under m_mutex)
  bool m_noThread = false;                    // the system refused a thread
  size_t m_submitted = 0;                     // streams queued so far
  libdeflate_compressor* m_inline = nullptr;  // CallerCompressor
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::unique_ptr<Job>> m_order;  // queued and finished, oldest first
  std::deque<Job*> m_todo;                   // not yet taken by a worker
  std::vector<std::unique_ptr<Job>> m_free;
  bool m_ending = false;
  std::vector<std::thread> m_threads;
};

}  // namespace tarvel::dev::pdf
