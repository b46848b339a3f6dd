/*
 * Exercises a sparse image of memory in which an address either holds a placed byte or is a hole.
 * Reads cover both alike, with holes giving the fill byte, so present() is what tells them apart.
 * Placing or filling turns holes into bytes and clearing turns them back.
 */
#include "sim/memory_image.h"

#include <gtest/gtest.h>

namespace {

using ktr::sim::MemoryImage;

TEST(MemoryImage, HolesReadAsTheFillByte) {
  MemoryImage memory;
  memory.place(0xF0010, "_SM_");
  // The length is passed because the text begins with a NUL, which would otherwise end it at once.
  // It also shows that the fill byte is zero until set.
  EXPECT_EQ(memory.text(0xF000E, 8), std::string("\0\0_SM_\0\0", 8));
  memory.set_fill_byte(0xFF);
  EXPECT_EQ(memory.bytes(0xF000E, 8), (std::vector<uint8_t>{0xFF, 0xFF, '_', 'S', 'M', '_', 0xFF, 0xFF}));
  EXPECT_EQ(memory.u32(0x12345678), 0xFFFFFFFFu);  // far from anything placed
  EXPECT_TRUE(memory.present(0xF0010));
  EXPECT_FALSE(memory.present(0xF000F));
}

TEST(MemoryImage, BytesAcrossChunkBoundariesAndLittleEndianValues) {
  MemoryImage memory;
  std::vector<uint8_t> table(10000);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7);
  // Two bytes lie below 0x1000 and the last one is at 0x370D, so the range touches four 4096-byte
  // stretches.
  memory.place(0xFFE, table);  // spans four chunks
  EXPECT_EQ(memory.bytes(0xFFE, table.size()), table);
  // This value straddles 0x2001000, with two bytes on either side.
  memory.place_u32(0x2000FFE, 0x11223344);
  memory.place_u16(0x3000000, 0xBEEF);
  EXPECT_EQ(memory.bytes(0x2000FFE, 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(memory.u32(0x2000FFE), 0x11223344u);
  EXPECT_EQ(memory.u16(0x3000000), 0xBEEF);
  EXPECT_EQ(memory.u8(0x3000001), 0xBE);
}

TEST(MemoryImage, ClearTurnsBytesBackIntoHoles) {
  MemoryImage memory;
  memory.set_fill_byte(0xAA);
  memory.fill(0x1000, 16, 0x00);
  EXPECT_EQ(memory.u32(0x1004), 0u);
  // Clears 0x1004 to 0x100B out of the filled 0x1000 to 0x100F, so 0x100C is the first byte to
  // survive behind the gap.
  memory.clear(0x1004, 8);
  EXPECT_EQ(memory.bytes(0x1002, 4), (std::vector<uint8_t>{0x00, 0x00, 0xAA, 0xAA}));
  EXPECT_FALSE(memory.present(0x100B));
  EXPECT_TRUE(memory.present(0x100C));
}

}  // namespace
