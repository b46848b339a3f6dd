// A fixture for the request dispatcher: the module attached in user mode on a
// simulated server, a recording lower request function, and back ends that a
// test fills in (each records its calls and answers as told).
#pragma once

#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/module.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "device/dispatcher_backends.h"
#include "support/alloc_fault.h"
#include "testkit/devframe_machine.h"

namespace ktr::testkit {

// One call that reached the lower request function.
struct LowerCall {
  u32 handle;
  u32 code;
  u32 inSize;
  u32 outSize;
  u32 function;
  std::vector<u8> in;  // the input bytes as they were at the call
};

// A request buffer with little-endian field helpers.
struct RequestBuffer {
  explicit RequestBuffer(size_t size, u8 fill = 0) : bytes(size, fill) {}
  u8* data() { return bytes.data(); }
  u32 size() const { return static_cast<u32>(bytes.size()); }
  void set32(size_t offset, u32 value) { std::memcpy(bytes.data() + offset, &value, 4); }
  void set16(size_t offset, u16 value) { std::memcpy(bytes.data() + offset, &value, 2); }
  u32 get32(size_t offset) const {
    u32 value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  }
  u16 get16(size_t offset) const {
    u16 value;
    std::memcpy(&value, bytes.data() + offset, 2);
    return value;
  }
  s32 status() const { return static_cast<s32>(get32(12)); }
  s32 driver_status() const { return static_cast<s32>(get32(8)); }
  std::vector<u8> bytes;
};

class DispatcherFixture : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Sends code with buf as input and output; the result, bytes returned in returned.
  s32 send(u32 code, RequestBuffer& buf, u32 inSize, u32 outSize);
  // A general request of sub-function with a buffer of size bytes (both sizes).
  s32 general(RequestBuffer& buf, u32 subFunction);

  // What the lower function answers: status written to the reply's command
  // status (unless keep), and its result.
  struct LowerAnswer {
    s32 status = 0;
    s32 result = TRUE;
    bool keep = false;
    // Runs on each call, after the status is written.
    std::function<void(u32 function, u8* out, u32 outSize)> fill;
  };
  static LowerAnswer answer;
  static std::vector<LowerCall> calls;

  DevframeMachine sim;
  DispatcherBackends backends{};
  u32 returned = 0;
};

}  // namespace ktr::testkit
