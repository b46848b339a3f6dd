// The dispatcher's entry: request codes, minimum sizes, forwarding, and the
// BAS and CMOS requests.
#include <gtest/gtest.h>

#include "testkit/devframe_dispatcher.h"

namespace {

using ktr::testkit::DispatcherFixture;
using ktr::testkit::RequestBuffer;

// Adds nothing to the shared fixture but a suite name. send() and general() enter the dispatcher,
// calls lists what reached the lower function, and answer decides what that function replies.
class DispatcherEntry : public DispatcherFixture {};

TEST_F(DispatcherEntry, OtherCodesGoToTheLowerFunctionUnchanged) {
  RequestBuffer buf(73, 0x5A);
  // The fake lower function leaves the status in the buffer alone, so a changed byte could only
  // come from the dispatcher.
  answer.keep = true;
  // Neither TRUE nor FALSE, to show that the lower function's result is returned as it is and not
  // reduced to a truth value.
  answer.result = 0x1234;
  EXPECT_EQ(send(KTRBAS_IOCTL_CALLINTF, buf, 73, 73), 0x1234);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, KTRBAS_IOCTL_CALLINTF);
  EXPECT_EQ(calls[0].handle, static_cast<u32>(GetModuleDeviceHandle()));
  EXPECT_EQ(calls[0].inSize, 73u);
  EXPECT_EQ(calls[0].outSize, 73u);
  EXPECT_EQ(buf.bytes, std::vector<u8>(73, 0x5A));
  EXPECT_EQ(send(0x12345678, buf, 3, 0), 0x1234) << "any size goes on";
  // Without a lower function the request is refused.
  pUHCDG->header.pfnLowerIoControl = nullptr;
  EXPECT_EQ(send(KTRBAS_IOCTL_CALLINTF, buf, 73, 73), FALSE);
}

// Each row is just under a limit. CMOS requests need 30 bytes each way, BAS requests 84 and
// general requests 48, except for a few sub-functions that manage with 44. Sub-functions 32, 41
// and 52 are not among those, so 44 bytes are too few for them.
TEST_F(DispatcherEntry, SizesBelowTheMinimumAreRefusedUntouched) {
  struct Case {
    u32 code;
    u32 subFunction;
    u32 inSize, outSize;
  } cases[] = {
      {KTRBAS_IOCTL_CMOS, 0, 29, 30},    {KTRBAS_IOCTL_CMOS, 0, 30, 29},
      {KTRBAS_IOCTL_BAS, 0, 83, 84},     {KTRBAS_IOCTL_BAS, 0, 84, 83},
      {KTRBAS_IOCTL_GENERAL, 0, 47, 48}, {KTRBAS_IOCTL_GENERAL, 20, 48, 47},
      {KTRBAS_IOCTL_GENERAL, 41, 44, 44}, {KTRBAS_IOCTL_GENERAL, 52, 44, 44},
      {KTRBAS_IOCTL_GENERAL, 32, 44, 44}, {KTRBAS_IOCTL_GENERAL, 40, 43, 44},
      {KTRBAS_IOCTL_GENERAL, 0, 19, 48},
  };
  for (const auto& c : cases) {
    // Large enough for both sizes, since the same memory serves as input and output. In the last
    // row the sub-function is therefore present in memory, but the 19 input bytes end before its
    // last byte at offset 19.
    RequestBuffer buf(std::max(c.inSize, c.outSize), 0xA5);
    if (buf.size() >= 20) buf.set32(16, c.subFunction);
    std::vector<u8> before = buf.bytes;
    EXPECT_EQ(send(c.code, buf, c.inSize, c.outSize), FALSE) << std::hex << c.code << " " << c.subFunction;
    EXPECT_EQ(buf.bytes, before) << std::hex << c.code << " " << c.subFunction;
    // The caller's count keeps its earlier value: a refusal does not store a number of returned
    // bytes.
    EXPECT_EQ(returned, 0xDEADBEEF);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(DispatcherEntry, ShortHeaderFunctionsAreForwardedWithinTheirSize) {
  // These six need only 44 bytes; 40 with 43 bytes is refused in the test above.
  for (u32 subFunction : {33u, 36u, 40u, 44u, 48u, 51u}) {
    // Exactly 44 bytes: a 48-byte header copy would run past it.
    RequestBuffer buf(44, 0x11);
    calls.clear();
    answer.keep = true;
    EXPECT_EQ(general(buf, subFunction), TRUE) << subFunction;
    ASSERT_EQ(calls.size(), 1u) << subFunction;
    EXPECT_EQ(calls[0].code, KTRBAS_IOCTL_GENERAL);
    EXPECT_EQ(calls[0].function, subFunction);
    // Offset 8 is the driver status. Had the dispatcher prepared a header as it does for 48-byte
    // requests, this would be 0.
    EXPECT_EQ(buf.get32(8), 0x11111111u) << "passed on untouched";
  }
}

// The header is prepared before the sub-function is looked at. An unknown one therefore returns
// FALSE but still leaves driver status 0, command status 1 and a count of 48, unlike a request
// that is too small.
TEST_F(DispatcherEntry, UnsupportedSubFunctionsAfterTheHeaderCopy) {
  for (u32 subFunction : {5u, 9u, 15u, 17u, 19u, 25u, 29u, 30u, 41u, 43u, 45u, 47u, 53u, 0xFFFFFFFFu}) {
    RequestBuffer buf(64, 0x77);
    EXPECT_EQ(general(buf, subFunction), FALSE) << subFunction;
    EXPECT_EQ(buf.status(), 1) << subFunction;
    EXPECT_EQ(buf.driver_status(), 0) << subFunction;
    EXPECT_EQ(returned, 48u) << subFunction;
    EXPECT_EQ(buf.get32(0), 0x77777777u) << "reserved bytes stay";
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(DispatcherEntry, HeaderIsCopiedFromASeparateInput) {
  RequestBuffer in(48, 0);
  in.set32(0, 0xCAFEF00D);
  // Sub-function 20 is answered from memory, so nothing in this test depends on the lower
  // function.
  in.set32(16, 20);
  RequestBuffer out(48, 0xEE);
  EXPECT_EQ(UHBASDeviceIoControl(0, KTRBAS_IOCTL_GENERAL, in.data(), 48, out.data(), 48, &returned, nullptr), TRUE);
  EXPECT_EQ(out.get32(0), 0xCAFEF00Du);
  EXPECT_EQ(out.status(), 0);
  EXPECT_EQ(out.get32(16), 20u);
  // A null input is refused even though the size claims 48 bytes.
  EXPECT_EQ(UHBASDeviceIoControl(0, KTRBAS_IOCTL_GENERAL, nullptr, 48, out.data(), 48, &returned, nullptr), FALSE);
}

TEST_F(DispatcherEntry, ResetAndPacketRequestsAreForwarded) {
  for (u32 subFunction : {3u, 52u}) {
    RequestBuffer buf(48);
    calls.clear();
    answer.status = 0;
    EXPECT_EQ(general(buf, subFunction), TRUE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, subFunction);
    // The dispatcher's own count for a bare header would be 48.
    EXPECT_EQ(returned, 44u) << "the lower function's count";
  }
}

// The reply starts at offset 20. Function 0 answers with two fixed bytes, 1 and 3 copy the host
// records set here, and the others fail with status 1 while still reporting 84 bytes returned.
TEST_F(DispatcherEntry, BasFunctions) {
  const u8 hostInfo[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  const u8 hostSysInfo[9] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  std::memcpy(pUHCDG->hostInfo, hostInfo, 13);
  std::memcpy(pUHCDG->hostSysInfo, hostSysInfo, 9);
  struct Case {
    u32 function;
    s32 result;
    s32 status;
    std::vector<u8> reply;
  } cases[] = {
      {0, TRUE, 0, {9, 31}},
      {1, TRUE, 0, std::vector<u8>(hostInfo, hostInfo + 13)},
      {3, TRUE, 0, std::vector<u8>(hostSysInfo, hostSysInfo + 9)},
      {2, FALSE, 1, {}},
      {4, FALSE, 1, {}},
      {100, FALSE, 1, {}},
  };
  for (const auto& c : cases) {
    RequestBuffer buf(84, 0xCC);
    buf.set32(16, c.function);
    EXPECT_EQ(send(KTRBAS_IOCTL_BAS, buf, 84, 84), c.result) << c.function;
    EXPECT_EQ(buf.driver_status(), 0);
    EXPECT_EQ(buf.status(), c.status) << c.function;
    EXPECT_EQ(returned, 84u);
    // The failing functions have an empty reply in the table, so this compares nothing for them.
    EXPECT_EQ(std::vector<u8>(buf.data() + 20, buf.data() + 20 + c.reply.size()), c.reply) << c.function;
  }
}

// Static storage, because the fake back ends below are lambdas without captures and cannot reach a
// test's local variables.
struct CmosLog {
  static inline u8 lastOffset, lastValue;
  static inline u32 lastIndex, lastData;
  static inline s32 result;
};

// The function is at offset 16, the index and data ports at 20 and 24, the CMOS offset at 28 and
// the value at 29. The call returns TRUE in each row, even for the unknown function 2; failure
// shows only in the two statuses, which become -1.
TEST_F(DispatcherEntry, CmosRequests) {
  backends.cmos_byte_read = [](u8 offset, u8* value, u32 index, u32 data) -> s32 {
    CmosLog::lastOffset = offset;
    CmosLog::lastIndex = index;
    CmosLog::lastData = data;
    *value = 0x5C;
    return CmosLog::result;
  };
  backends.cmos_byte_write = [](u8 offset, u8 value, u32 index, u32 data) -> s32 {
    CmosLog::lastOffset = offset;
    CmosLog::lastValue = value;
    CmosLog::lastIndex = index;
    CmosLog::lastData = data;
    return CmosLog::result;
  };
  struct Case {
    u32 function;
    s32 result;
    s32 driverStatus, commandStatus;
  } cases[] = {{0, 0, 0, 0}, {0, -1, -1, -1}, {1, 0, 0, 0}, {1, -1, -1, -1}, {2, 0, -1, -1}};
  for (const auto& c : cases) {
    CmosLog::result = c.result;
    // The output starts as 0xAB, so a status of 0 has to be written and cannot be left over.
    RequestBuffer in(30), out(30, 0xAB);
    in.set32(16, c.function);
    in.set32(20, 0x72);
    in.set32(24, 0x73);
    in.bytes[28] = 0x40;
    in.bytes[29] = 0x99;
    EXPECT_EQ(UHBASDeviceIoControl(0, KTRBAS_IOCTL_CMOS, in.data(), 30, out.data(), 30, &returned, nullptr), TRUE);
    EXPECT_EQ(returned, 30u);
    EXPECT_EQ(out.driver_status(), c.driverStatus) << c.function << " " << c.result;
    EXPECT_EQ(out.status(), c.commandStatus) << c.function << " " << c.result;
    // Holds for the failing read as well: the byte the back end stored is passed on whatever its
    // result.
    if (c.function == 0) {
      EXPECT_EQ(out.bytes[29], 0x5C);
    }
    // Function 2 does not call a back end, so the log would still hold the values of the row
    // before.
    if (c.function <= 1) {
      EXPECT_EQ(CmosLog::lastOffset, 0x40);
      EXPECT_EQ(CmosLog::lastIndex, 0x72u);
      EXPECT_EQ(CmosLog::lastData, 0x73u);
    }
    if (c.function == 1) {
      EXPECT_EQ(CmosLog::lastValue, 0x99);
    }
  }
}

}  // namespace
