/*
 * Puts a recording function below the dispatcher, so a test can set the lower answer and see what
 * arrived. SetUp resets the shared statics, attaches the module and then swaps the pointer; send()
 * runs a request through UHBASDeviceIoControl.
 */
#include "testkit/devframe_dispatcher.h"

namespace ktr::testkit {

DispatcherFixture::LowerAnswer DispatcherFixture::answer;
std::vector<LowerCall> DispatcherFixture::calls;

namespace {

s32 recording_lower(u32 handle, u32 code, void* in, u32 inSize, void* out, u32 outSize, u32* bytesReturned, void*) {
  auto* bytes = static_cast<u8*>(in);
  u32 function = 0;
  if (inSize >= 20) std::memcpy(&function, bytes + 16, 4);
  // The input is copied before the reply is written, because send() passes one buffer as both.
  LowerCall call{handle, code, inSize, outSize, function, std::vector<u8>(bytes, bytes + inSize)};
  auto& answer = DispatcherFixture::answer;
  auto* reply = static_cast<u8*>(out);
  if (!answer.keep && outSize >= 16) std::memcpy(reply + 12, &answer.status, 4);
  if (answer.fill) answer.fill(function, reply, outSize);
  if (bytesReturned != nullptr) *bytesReturned = 44;
  DispatcherFixture::calls.push_back(std::move(call));
  return answer.result;
}

}  // namespace

void DispatcherFixture::SetUp() {
  answer = LowerAnswer{};
  calls.clear();
  ASSERT_TRUE(sim.attach_module());
  ASSERT_TRUE(IsModuleDeviceAttached());
  ASSERT_NE(pUHCDG, nullptr);
  pUHCDG->header.pfnLowerIoControl = recording_lower;
  ktr::test::set_dispatcher_backends(&backends);
}

void DispatcherFixture::TearDown() {
  // The back ends are a member, so the pointer to them must go before the fixture does.
  ktr::test::set_dispatcher_backends(nullptr);
  // The answer is static and its fill may capture a test's locals, so it is dropped here.
  answer = LowerAnswer{};
}

s32 DispatcherFixture::send(u32 code, RequestBuffer& buf, u32 inSize, u32 outSize) {
  // This marker shows whether the call wrote the count.
  returned = 0xDEADBEEF;
  return UHBASDeviceIoControl(static_cast<u32>(GetModuleDeviceHandle()), code, buf.data(), inSize, buf.data(),
                              outSize, &returned, nullptr);
}

s32 DispatcherFixture::general(RequestBuffer& buf, u32 subFunction) {
  buf.set32(16, subFunction);
  return send(KTRBAS_IOCTL_GENERAL, buf, buf.size(), buf.size());
}

}  // namespace ktr::testkit
