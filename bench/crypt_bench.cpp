// Speed of the source protection: CryptBuffer over 64 MiB beside memcpy (and AES-128-CTR
// through OpenSSL's EVP interface when it is there) on the same buffers, and ReadString over
// a 10 MB source read protected and plain with the same class. A plain timer program; the
// best of several rounds counts, as the machine may be busy.
//
//   crypt_bench [rounds] [folder for the source files] [read]   (defaults: 7, /tmp)
//
// With "read" last, only the ReadString part runs (for a profiler).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "source/crypt_file.h"

#ifdef TARVEL_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

constexpr size_t kCryptBytes = size_t{64} << 20;
constexpr size_t kSourceBytes = 10'000'000;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <typename F>
double Best(int rounds, F f) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    auto t = std::chrono::steady_clock::now();
    f();
    double s = Seconds(t);
    if (s < best) best = s;
  }
  return best;
}

double MBps(size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

// Structured Text-like lines of 0 to 100 bytes, LF or CR LF ended.
std::string MakeSource(size_t bytes) {
  std::mt19937 rng(42);
  static const char* const kWords[] = {"IF", "THEN",    "x",          ":=",      "y",  "+",
                                       "1;", "END_IF;", "(* note *)", "fbTimer", "IN", "Q,"};
  std::string s;
  s.reserve(bytes + 200);
  while (s.size() < bytes) {
    int words = static_cast<int>(rng() % 14);
    s.append(static_cast<size_t>(rng() % 5) * 2, ' ');
    for (int w = 0; w < words; ++w) {
      s += kWords[rng() % 12];
      s += ' ';
    }
    s += rng() % 3 ? "\n" : "\r\n";
  }
  return s;
}

// Reads every line; returns the bytes seen, so that nothing is optimised away.
size_t ReadAllLines(const std::string& path, const char* password) {
  MX_CCryptFile f;
  if (!f.OpenProtected(path.c_str(), CFile::typeText, nullptr, password, 0)) {
    fprintf(stderr, "cannot open %s\n", path.c_str());
    exit(1);
  }
  size_t total = 0;
  CString line;
  while (f.ReadString(line)) total += static_cast<size_t>(line.GetLength()) + 1;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 7;
  std::string folder = argc > 2 ? argv[2] : "/tmp";
  if (rounds < 1) rounds = 1;
  bool readOnly = argc > 3 && strcmp(argv[3], "read") == 0;
  volatile char sink = 0;
  if (!readOnly) {
    // --- CryptBuffer against memcpy and AES-128-CTR on the same 64 MiB ---
    std::vector<char> src(kCryptBytes), dst(kCryptBytes);
    std::mt19937 rng(1);
    for (char& c : src) c = static_cast<char>(rng());
    memset(dst.data(), 0, dst.size());

    // Rounds alternate between the contenders, so that a busy moment hurts all alike.
    char state = 0;
    auto memcpyRun = [&] { memcpy(dst.data(), src.data(), kCryptBytes); };
    auto cryptBlocks = [&] {
      state = 'c';
      // One call per MiB, as a reader in blocks would; the state carries over.
      for (size_t off = 0; off < kCryptBytes; off += size_t{1} << 20)
        CryptBuffer(src.data() + off, dst.data() + off, 1 << 20, &state, 'f', 'h');
    };
    auto cryptOne = [&] {
      state = 'c';
      CryptBuffer(src.data(), dst.data(), static_cast<int>(kCryptBytes), &state, 'f', 'h');
    };
    auto cryptInPlace = [&] {
      state = 'c';
      CryptBuffer(dst.data(), dst.data(), static_cast<int>(kCryptBytes), &state, 'f', 'h');
    };
    double tMemcpy = 1e30, tCrypt = 1e30, tCryptOne = 1e30, tCryptInPlace = 1e30;
    for (int r = 0; r < rounds; ++r) {
      tMemcpy = std::min(tMemcpy, Best(1, memcpyRun));
      tCrypt = std::min(tCrypt, Best(1, cryptBlocks));
      tCryptOne = std::min(tCryptOne, Best(1, cryptOne));
      tCryptInPlace = std::min(tCryptInPlace, Best(1, cryptInPlace));
    }
    sink = static_cast<char>(dst[12345] ^ dst[54321]);

    printf("64 MiB buffers, best of %d rounds\n", rounds);
    printf("  memcpy                      %8.0f MB/s\n", MBps(kCryptBytes, tMemcpy));
    printf("  CryptBuffer (1 MiB calls)   %8.0f MB/s  %.2f x memcpy\n", MBps(kCryptBytes, tCrypt),
           tMemcpy / tCrypt);
    printf("  CryptBuffer (one call)      %8.0f MB/s  %.2f x memcpy\n",
           MBps(kCryptBytes, tCryptOne), tMemcpy / tCryptOne);
    printf("  CryptBuffer (in place)      %8.0f MB/s  %.2f x memcpy\n",
           MBps(kCryptBytes, tCryptInPlace), tMemcpy / tCryptInPlace);

#ifdef TARVEL_HAVE_OPENSSL
    {
      unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
      unsigned char iv[16] = {};
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      double tAes = Best(rounds, [&] {
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key, iv);
        int outLen = 0;
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(dst.data()), &outLen,
                          reinterpret_cast<const unsigned char*>(src.data()),
                          static_cast<int>(kCryptBytes));
      });
      EVP_CIPHER_CTX_free(ctx);
      printf("  AES-128-CTR (OpenSSL EVP)   %8.0f MB/s  CryptBuffer is %.2f x as fast\n",
             MBps(kCryptBytes, tAes), tAes / tCrypt);
    }
#else
    printf("  AES-128-CTR: OpenSSL not found at build time, skipped\n");
#endif
  }

  // --- ReadString over a 10 MB source, protected and plain ---
  std::string text = MakeSource(kSourceBytes);
  std::string plainPath = folder + "/tarvel-crypt-bench-" + std::to_string(getpid()) + ".st";
  std::string protPath = plainPath + "p";
  {
    FILE* f = fopen(plainPath.c_str(), "wb");
    if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size()) {
      fprintf(stderr, "cannot write %s\n", plainPath.c_str());
      return 1;
    }
    fclose(f);
    MX_CCryptFile p;
    if (!p.CreateProtected(nullptr, protPath.c_str(), nullptr, "bench-password")) {
      fprintf(stderr, "cannot create %s\n", protPath.c_str());
      return 1;
    }
    p.Write(text.data(), static_cast<UINT>(text.size()));
    p.Close();
  }
  // Rounds alternate between the two files, so that a busy moment hurts both alike.
  size_t seenPlain = 0, seenProt = 0;
  double tPlain = 1e30, tProt = 1e30;
  for (int r = 0; r < rounds; ++r) {
    tPlain = std::min(tPlain, Best(1, [&] { seenPlain = ReadAllLines(plainPath, ""); }));
    tProt = std::min(tProt, Best(1, [&] { seenProt = ReadAllLines(protPath, "bench-password"); }));
  }
  unlink(plainPath.c_str());
  unlink(protPath.c_str());
  if (seenPlain != seenProt) {
    fprintf(stderr, "protected and plain reads differ: %zu / %zu bytes\n", seenProt, seenPlain);
    return 1;
  }
  printf("ReadString over %.1f MB of source (text mode), best of %d rounds\n",
         static_cast<double>(text.size()) / 1e6, rounds);
  printf("  plain                       %8.0f MB/s\n", MBps(text.size(), tPlain));
  printf("  protected                   %8.0f MB/s  %.2f x the plain time\n",
         MBps(text.size(), tProt), tProt / tPlain);
  return sink == 42 ? 0 : 0;
}
