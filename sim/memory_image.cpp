/*
 * Keeps simulated memory in 4096-byte chunks made on first store, with one presence bit per byte
 * that decides whether a read returns the stored byte or the fill byte. Reads and changes of a
 * range are cut at chunk borders by for_each_piece while mutex_ is held. The changing methods
 * release the lock before they call the listener, so it can read the image again. The typed
 * readers and placers go through read and place and take no lock themselves.
 */
#include "sim/memory_image.h"

#include <algorithm>
#include <cstring>

namespace ktr::sim {

template <typename Visit>
void MemoryImage::for_each_piece(uint64_t address, size_t length, Visit visit) {
  // A range from 0xFFE of 4 bytes gives two visits: chunk 0 at offset 0xFFE for positions 0 and 1,
  // then chunk 1 at offset 0 for positions 2 and 3. A length of 0 gives none.
  size_t done = 0;
  while (done < length) {
    uint64_t at = address + done;
    size_t offset = static_cast<size_t>(at % kChunkSize);
    size_t piece = std::min(kChunkSize - offset, length - done);
    visit(at / kChunkSize, offset, done, piece);
    done += piece;
  }
}

// The caller must hold mutex_. A new chunk starts with its presence bits clear, so the neighbours
// of the bytes then stored still read as holes.
MemoryImage::Chunk& MemoryImage::chunk_for_writing(uint64_t number) {
  auto& slot = chunks_[number];
  if (!slot) slot = std::make_unique<Chunk>();
  return *slot;
}

void MemoryImage::place(uint64_t address, const void* bytes, size_t length) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  {
    std::lock_guard lock(mutex_);
    for_each_piece(address, length, [&](uint64_t number, size_t offset, size_t pos, size_t piece) {
      Chunk& chunk = chunk_for_writing(number);
      std::memcpy(chunk.bytes + offset, in + pos, piece);
      for (size_t i = 0; i < piece; ++i) chunk.present.set(offset + i);
    });
  }
  // Outside the lock's scope on purpose: the listener may come back into this image.
  changed(address, length);
}

void MemoryImage::place_u16(uint64_t address, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  place(address, bytes, sizeof bytes);
}

void MemoryImage::place_u32(uint64_t address, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  place(address, bytes, sizeof bytes);
}

void MemoryImage::fill(uint64_t address, size_t length, uint8_t value) {
  {
    std::lock_guard lock(mutex_);
    for_each_piece(address, length, [&](uint64_t number, size_t offset, size_t, size_t piece) {
      Chunk& chunk = chunk_for_writing(number);
      std::memset(chunk.bytes + offset, value, piece);
      for (size_t i = 0; i < piece; ++i) chunk.present.set(offset + i);
    });
  }
  changed(address, length);
}

void MemoryImage::clear(uint64_t address, size_t length) {
  {
    std::lock_guard lock(mutex_);
    for_each_piece(address, length, [&](uint64_t number, size_t offset, size_t, size_t piece) {
      auto found = chunks_.find(number);
      // A missing chunk is all holes already. One whose last presence bit goes is freed, so
      // clearing gives memory back.
      if (found == chunks_.end()) return;
      for (size_t i = 0; i < piece; ++i) found->second->present.reset(offset + i);
      if (found->second->present.none()) chunks_.erase(found);
    });
  }
  changed(address, length);
}

void MemoryImage::read(uint64_t address, void* out, size_t length) const {
  auto* to = static_cast<uint8_t*>(out);
  std::lock_guard lock(mutex_);
  for_each_piece(address, length, [&](uint64_t number, size_t offset, size_t pos, size_t piece) {
    auto found = chunks_.find(number);
    if (found == chunks_.end()) {
      std::memset(to + pos, fill_, piece);
      return;
    }
    const Chunk& chunk = *found->second;
    for (size_t i = 0; i < piece; ++i) {
      // The bit must be tested for each byte: after a partial clear the chunk still holds the old
      // value under a hole.
      to[pos + i] = chunk.present.test(offset + i) ? chunk.bytes[offset + i] : fill_;
    }
  });
}

std::vector<uint8_t> MemoryImage::bytes(uint64_t address, size_t length) const {
  std::vector<uint8_t> out(length);
  read(address, out.data(), length);
  return out;
}

std::string MemoryImage::text(uint64_t address, size_t length) const {
  std::string out(length, '\0');
  read(address, out.data(), length);
  return out;
}

uint8_t MemoryImage::u8(uint64_t address) const {
  uint8_t value;
  read(address, &value, 1);
  return value;
}

uint16_t MemoryImage::u16(uint64_t address) const {
  uint8_t b[2];
  read(address, b, sizeof b);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t MemoryImage::u32(uint64_t address) const {
  uint8_t b[4];
  read(address, b, sizeof b);
  // Each byte is widened before its shift, as a top byte of 0x80 or more would reach the sign bit
  // of an int. Bytes 78 56 34 12 give 0x12345678.
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

bool MemoryImage::present(uint64_t address) const {
  std::lock_guard lock(mutex_);
  auto found = chunks_.find(address / kChunkSize);
  return found != chunks_.end() && found->second->present.test(static_cast<size_t>(address % kChunkSize));
}

void MemoryImage::set_fill_byte(uint8_t value) {
  {
    std::lock_guard lock(mutex_);
    fill_ = value;
  }
  changed(0, UINT64_MAX);
}

uint8_t MemoryImage::fill_byte() const {
  std::lock_guard lock(mutex_);
  return fill_;
}

}  // namespace ktr::sim
