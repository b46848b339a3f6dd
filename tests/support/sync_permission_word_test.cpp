#include <gtest/gtest.h>

#include "support/permission_word.h"

namespace {

TEST(SyncPermissionWord, Modes) {
  struct Case {
    u32 word;
    mode_t mode;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, 0664},
      {0x00000000u, 0600},
      {0x06040400u, 0644},  // owner read+write, group and others read
      {0x06020200u, 0622},  // 2 is the write bit: group and others write only
      {0x01000000u, 0700},  // the all-access bit
      {0x01010100u, 0777},
      {0x0E0E0E00u, 0777},  // read, write and execute spelled out
      {0x03000000u, 0700},  // bit 1 wins over the others in its byte
      {0x08040200u, 0142},  // owner execute, group read, others write
      {0x0C0A0600u, 0536},  // read+execute, write+execute, read+write
      {0x000000FFu, 0000},  // the low byte is not used
      {0x10000000u, 0000},  // bits above 8 in a byte mean nothing
      {0x00060000u, 0060},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ktr::mode_from_permission_word(c.word), c.mode) << std::hex << c.word;
  }
}

}  // namespace
