/*
 * Sets up the shared memory board and encodes the marks that lock holders leave on it. A mark
 * packs slot, generation and thread into one 32-bit word, so a single atomic can hold it; the
 * token functions unpack it, and token_is_stale compares it with the slot's last killed
 * generation. Times are taken relative to the board's start_ns, which has to be set before
 * board_ms means anything.
 */
#include "soak/soak_board.h"

#include <sys/mman.h>
#include <time.h>

#include <cstdlib>
#include <new>

namespace soak {

const char* op_name(unsigned kind) {
  static const char* const kNames[kOpKinds] = {"mutex", "filelock", "critsec",   "xmllog",   "textlog",
                                               "ini",   "semaphore", "event", "sharedmem"};
  return kind < kOpKinds ? kNames[kind] : "?";
}

Board* map_board() {
  void* memory = ::mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) std::abort();
  // Anonymous pages are zero: every counter starts at 0.
  return new (memory) Board();
}

// Slot and thread are stored plus one, which leaves 0 free to mean no holder. Slot 0, generation
// 1, thread 0 gives 0x01000101. Only the low 16 bits of the generation are kept.
uint32_t holder_token(int slot, uint32_t generation, int thread) {
  return (static_cast<uint32_t>(slot + 1) << 24) | ((generation & 0xFFFFu) << 8) | static_cast<uint32_t>(thread + 1);
}

int token_slot(uint32_t token) { return static_cast<int>(token >> 24) - 1; }

uint32_t token_generation(uint32_t token) { return (token >> 8) & 0xFFFFu; }

// A token of 0 decodes to slot -1 and is not stale. If generation 3 of a slot was the last one
// killed, its tokens of generations 1 to 3 are stale and those of 4 are live.
bool token_is_stale(const Board& board, uint32_t token) {
  int slot = token_slot(token);
  if (slot < 0 || slot >= kMaxSlots) return false;
  return token_generation(token) <= (board.slots[slot].killed_generation.load() & 0xFFFFu);
}

uint64_t now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// The 32-bit count of milliseconds wraps after about 49 days.
uint32_t board_ms(const Board& board) { return static_cast<uint32_t>((now_ns() - board.start_ns) / 1000000u); }

}  // namespace soak
