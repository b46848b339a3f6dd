// Picks the conversion engine: the vector one where the processor has the
// instructions it is compiled for, the scalar one elsewhere or when tests
// ask for it. Both give the same results, statuses and sizes.
#include "text/utf_transcode.h"

#include <atomic>

#include "text/utf_transcode_engines.h"

namespace ktr {

namespace {

std::atomic<bool> scalarOnly{false};

// Asked once while the library loads, before any thread of the process can
// convert; a conversion from an earlier constructor sees false and takes the
// scalar engine, which gives the same results.
const bool kVectorSupported = transcode::ssse3_supported();

bool vector_engine() { return kVectorSupported && !scalarOnly.load(std::memory_order_relaxed); }

}  // namespace

void transcode::use_engine(Engine engine) {
  scalarOnly.store(engine == Engine::scalar, std::memory_order_relaxed);
}

s32 ucs2_to_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced) {
  if (vector_engine()) return transcode::ssse3_ucs2_to_utf8(src, units, out, room, produced);
  return transcode::scalar_ucs2_to_utf8(src, units, out, room, produced);
}

s32 utf8_to_ucs2(const char* src, u32 bytes, u16* out, u32 room, u32* produced) {
  if (vector_engine()) return transcode::ssse3_utf8_to_ucs2(src, bytes, out, room, produced);
  return transcode::scalar_utf8_to_ucs2(src, bytes, out, room, produced);
}

}  // namespace ktr
