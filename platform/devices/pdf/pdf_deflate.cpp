// Deflate of a PDF's streams on worker threads, in queue order.
#include "pdf/pdf_deflate.h"

#include <system_error>

namespace tarvel::dev::pdf {

// The bound is the most that libdeflate can need for this input, so a result of 0 does not come
// from a short buffer. `out` is grown to the bound and then cut to the real size, which keeps its
// capacity.
bool DeflateInto(libdeflate_compressor* compressor, std::string_view in,
                 std::vector<unsigned char>* out) {
  if (compressor == nullptr) return false;
  const size_t bound = libdeflate_zlib_compress_bound(compressor, in.size());
  if (out->size() < bound) out->resize(bound);
  const size_t n = libdeflate_zlib_compress(compressor, in.data(), in.size(), out->data(), bound);
  if (n == 0) return false;
  out->resize(n);
  return true;
}
DeflatePool::DeflatePool(int threads, int level)
    : m_level(level), m_maxThreads(static_cast<size_t>(std::max(0, threads))) {
  // With 4 threads up to 8 streams may wait; the limit never falls below 2.
  m_limit = static_cast<size_t>(std::max(2, 2 * threads));
}

DeflatePool::~DeflatePool() {
  Stop();
  if (m_inline != nullptr) libdeflate_free_compressor(m_inline);
}

// The flag is set under the mutex so that a worker about to wait cannot miss it. Workers empty
// `m_todo` before they leave, and the jobs are freed after the join, because `m_todo` points into
// jobs that `m_order` owns. A second call finds no threads and does no harm.
void DeflatePool::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_ending = true;
  }
  m_changed.notify_all();
  for (std::thread& t : m_threads) t.join();
  m_threads.clear();
  m_maxThreads = 0;  // streams queued from now on are compressed by the caller
  m_order.clear();
  m_todo.clear();
  m_free.clear();
}

std::unique_ptr<DeflatePool::Job> DeflatePool::Take() {
  std::lock_guard lock(m_mutex);
  std::unique_ptr<Job> job;
  if (!m_free.empty()) {
    job = std::move(m_free.back());
    m_free.pop_back();
  } else {
    job = std::make_unique<Job>();
  }
  job->raw.clear();
  job->done = false;
  job->ok = true;
  return job;
}

// A thread is added when the waiting streams are at least as many as the idle threads. The second
// stream, with none waiting and none idle, starts the first; if that thread is idle when the third
// comes, no other is started.
void DeflatePool::Submit(std::unique_ptr<Job> job) {
  // Threads start as streams wait for them, from the second stream on: a one-page document
  // starts none.
  if (m_threads.size() < m_maxThreads && !m_noThread && m_submitted++ > 0) {
    std::lock_guard lock(m_mutex);
    if (m_todo.size() >= m_idle) {  // no thread waits for this stream
      try {
        m_threads.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        m_noThread = true;  // as many as the system gave; with none, compressed here
      }
    }
  }
  // The finished job still goes through `m_order`, so Next hands it out as it would a worker's.
  if (m_threads.empty()) {
    job->ok = DeflateInto(CallerCompressor(), job->raw, &job->out);
    job->done = true;
    std::lock_guard lock(m_mutex);
    m_order.push_back(std::move(job));
    return;
  }
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_todo.size() < m_limit; });
  // The queue borrows the pointer and `m_order` keeps the job, so it must be read before the move.
  m_todo.push_back(job.get());
  m_order.push_back(std::move(job));
  // Workers, Submit and Next wait on the same condition variable for different things, so waking
  // one waiter might wake the wrong one.
  m_changed.notify_all();
}

libdeflate_compressor* DeflatePool::CallerCompressor() {
  if (m_inline == nullptr) m_inline = libdeflate_alloc_compressor(m_level);
  return m_inline;
}

// Looks at the oldest job alone: a later one that is finished stays until those before it are
// taken.
std::unique_ptr<DeflatePool::Job> DeflatePool::Next(bool wait) {
  std::unique_lock lock(m_mutex);
  if (m_order.empty()) return nullptr;
  if (wait) m_changed.wait(lock, [this] { return m_order.front()->done; });
  if (!m_order.front()->done) return nullptr;
  std::unique_ptr<Job> job = std::move(m_order.front());
  m_order.pop_front();
  return job;
}

void DeflatePool::Give(std::unique_ptr<Job> job) {
  std::lock_guard lock(m_mutex);
  m_free.push_back(std::move(job));
}

// Each worker has its own compressor, as one cannot serve two threads at once. If it could not be
// made, DeflateInto fails and the jobs come back with `ok` false.
void DeflatePool::Work() {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(m_level);
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_todo.empty()) {
      ++m_idle;
      m_changed.wait(lock, [this] { return m_ending || !m_todo.empty(); });
      --m_idle;
      if (m_todo.empty()) break;  // ending, and nothing left
    }
    Job* job = m_todo.front();
    m_todo.pop_front();
    m_changed.notify_all();  // room in the queue
    // Compression runs unlocked. The job is out of `m_todo`, and Next does not release it until
    // `done` is set under the lock again.
    lock.unlock();
    const bool ok = DeflateInto(compressor, job->raw, &job->out);
    lock.lock();
    job->ok = ok;
    job->done = true;
    m_changed.notify_all();
  }
  lock.unlock();
  if (compressor != nullptr) libdeflate_free_compressor(compressor);
}

}  // namespace tarvel::dev::pdf
