// Helpers shared by the fuzz targets: reading parameters off the front of an input, a file
// that lives in memory but has a path, and a check that stops the run when an invariant breaks.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

/// Aborts with a message when `cond` is false, in every build type (assert is compiled out
/// of release builds, and the fuzzer must still see the violation).
#define TARVEL_FUZZ_CHECK(cond, what)                                                              \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__, __LINE__, what, #cond); \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

namespace tarvel::fuzz {

/// Takes parameters off the front of the input; once it is used up, every parameter is 0.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  /// The next byte, or 0 past the end.
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  /// A little-endian 16-bit value.
  uint16_t U16() {
    uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | (Byte() << 8));
  }
  /// A little-endian 32-bit value.
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  /// A value in [lo, hi], from one byte (hi - lo < 256) or two.
  int Range(int lo, int hi) {
    unsigned span = static_cast<unsigned>(hi - lo) + 1u;
    unsigned v = span <= 256 ? Byte() : U16();
    return lo + static_cast<int>(v % span);
  }
  /// Up to `n` bytes, fewer at the end.
  std::string Bytes(size_t n) {
    size_t take = n < m_size - m_pos ? n : m_size - m_pos;
    std::string s(reinterpret_cast<const char*>(m_data + m_pos), take);
    m_pos += take;
    return s;
  }
  /// Everything not taken yet.
  std::string Rest() { return Bytes(m_size - m_pos); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

/// A file in memory (memfd) reached by a path, /proc/self/fd/N: the readers under test open
/// files by name, and a file on disk per run would cost a system call or three more and
/// leave litter behind a crash. One per process, rewritten by each run.
class MemoryFile {
 public:
  MemoryFile() {
    m_fd = memfd_create("tarvel-fuzz", 0);
    if (m_fd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
  }
  ~MemoryFile() { close(m_fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  /// Replaces the file's content with `bytes`.
  void Set(const std::string& bytes) {
    if (ftruncate(m_fd, 0) != 0 ||
        pwrite(m_fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      std::perror("memory file");
      std::abort();
    }
  }
  const char* path() const { return m_path.c_str(); }

 private:
  int m_fd = -1;
  std::string m_path;
};

/// The code page of a target's run, from the low two bits of a byte: 0 is 932, 1 UTF-8,
/// 2 and 3 are 1252.
inline int CodePageFromByte(uint8_t b) {
  switch (b % 4) {
    case 0:
      return 932;
    case 1:
      return 65001;
    default:
      return 1252;
  }
}

}  // namespace tarvel::fuzz
