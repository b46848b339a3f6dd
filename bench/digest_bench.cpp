// MD5 beside OpenSSL, CRC32 beside zlib, the byte sum beside a plain loop.
#include <ktrbas/digest.h>
#include <ktrbas/firmware/tables.h>
#include <openssl/md5.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_env.h"

namespace {

// A fixed seed makes the generator repeat, so the same size and seed give the same bytes in each
// run and for both sides of a pair. A byte is the low eight bits of one 32-bit draw.
std::vector<unsigned char> random_bytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(gen());
  return bytes;
}

void md5_ktrbas(const std::vector<unsigned char>& m, unsigned char out[16]) {
  RFC1321Context context;
  RFC1321Load(&context);
  RFC1321AddMsg(&context, m.data(), static_cast<u32>(m.size()));
  RFC1321ComputeMsgDigest(&context);
  std::memcpy(out, context.digest, 16);
}

void md5_openssl(const std::vector<unsigned char>& m, unsigned char out[16]) {
  MD5_CTX context;
  MD5_Init(&context);
  MD5_Update(&context, m.data(), m.size());
  MD5_Final(out, &context);
}

// The implementation is a template argument, so the timed loop calls a function fixed at compile
// time. Both implementations run once on the input first, whichever one is timed, and a mismatch
// ends the run.
template <void (*Digest)(const std::vector<unsigned char>&, unsigned char*)>
void md5_case(benchmark::State& state, size_t size) {
  const auto m = random_bytes(size, 1);
  unsigned char ours[16], theirs[16];
  md5_ktrbas(m, ours);
  md5_openssl(m, theirs);
  if (std::memcmp(ours, theirs, 16) != 0) bench::setup_failed("MD5 digests differ");
  unsigned char digest[16];
  for (auto _ : state) {
    Digest(m, digest);
    // The digest is not read afterwards; these two calls make the compiler treat it as used and
    // its stores as visible, so the computation stays in the loop.
    benchmark::DoNotOptimize(digest);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The CRC the library computes is zlib's without the final inversion.
u32 crc_ktrbas(const std::vector<unsigned char>& b) {
  return GenerateCRC32(b.data(), static_cast<u32>(b.size()), static_cast<u32>(b.size()));
}
u32 crc_zlib(const std::vector<unsigned char>& b) {
  // zlib returns its register already inverted, so inverting once more brings the two sides
  // together. For an empty input crc32 gives 0 and this gives 0xFFFFFFFF.
  return ~static_cast<u32>(crc32(0L, b.data(), static_cast<uInt>(b.size())));
}

template <u32 (*Crc)(const std::vector<unsigned char>&)>
void crc_case(benchmark::State& state, size_t size) {
  const auto b = random_bytes(size, 2);
  if (crc_ktrbas(b) != crc_zlib(b)) bench::setup_failed("CRC32 results differ");
  for (auto _ : state) benchmark::DoNotOptimize(Crc(b));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// What a caller writes by hand: one byte at a time.
__attribute__((noinline)) u8 sum_bytewise(const unsigned char* p, size_t n) {
  u8 sum = 0;
  // The cast keeps the sum modulo 256: 200 + 100 gives 44.
  for (size_t i = 0; i < n; ++i) sum = static_cast<u8>(sum + p[i]);
  return sum;
}
u8 sum_ktrbas(const std::vector<unsigned char>& b) { return CheckSum8(b.data(), static_cast<u32>(b.size())); }
u8 sum_loop(const std::vector<unsigned char>& b) { return sum_bytewise(b.data(), b.size()); }

template <u8 (*Sum)(const std::vector<unsigned char>&)>
void sum_case(benchmark::State& state, size_t size) {
  const auto b = random_bytes(size, 3);
  if (sum_ktrbas(b) != sum_loop(b)) bench::setup_failed("byte sums differ");
  for (auto _ : state) {
    // Lets the compiler assume the bytes may have changed, so that it cannot compute the sum once
    // and reuse it for later passes.
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(Sum(b));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The lambda runs while the program's globals are initialised, before main builds the setting, so
// it may only register cases; anything that calls bench::env() belongs in the case bodies.
const bool registered = [] {
  for (long size : {64L, 4096L, 1L << 20}) {
    const std::string what = std::to_string(size);
    bench::add(bench::name("md5", "ktrbas", what), &md5_case<md5_ktrbas>, size);
    bench::add(bench::name("md5", "openssl", what), &md5_case<md5_openssl>, size);
  }
  for (long size : {4096L, 1L << 20}) {
    const std::string what = std::to_string(size);
    bench::add(bench::name("crc32", "ktrbas", what), &crc_case<crc_ktrbas>, size);
    bench::add(bench::name("crc32", "zlib", what), &crc_case<crc_zlib>, size);
  }
  bench::add(bench::name("checksum8", "ktrbas", "65536"), &sum_case<sum_ktrbas>, 65536);
  bench::add(bench::name("checksum8", "byteloop", "65536"), &sum_case<sum_loop>, 65536);
  return true;
}();

}  // namespace
