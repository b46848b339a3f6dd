// A calling-interface SMI through the base driver's sysfs files: the command
// and its argument data go to "smi_data", "1" to "smi_request" raises the
// interrupt, and the buffer read back holds the firmware's answer.
#include <ktrbas/device/linux_backend.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "device/base_driver_files.h"
#include "device/calling_interface_layout.h"
#include "device/linux_backend_internal.h"
#include "device/request_layout.h"
#include "device/wiped_block.h"
#include "platform/host.h"

namespace ktr {
namespace {

namespace ci = callintf;

// The record lock on "smi_data" keeps other processes out of the one SMI
// buffer. Record locks belong to the process, so threads of this process
// would pass each other's lock (and one closing its descriptor would drop
// the lock of another): they queue on this mutex first.
std::mutex g_smiBufferMutex;

// An exclusive lock on the whole of "smi_data", waited for.
class SmiDataLock {
 public:
  explicit SmiDataLock(const DriverFile& file) : fd_(file.fd()) {
    int result;
    do {
      result = host().lockf(fd_, F_LOCK, 0);
    } while (result != 0 && errno == EINTR);
    locked_ = result == 0;
  }
  ~SmiDataLock() {
    if (!locked_) return;
    // lockf counts from the file offset: unlock from the start.
    host().lseek(fd_, 0, SEEK_SET);
    host().lockf(fd_, F_ULOCK, 0);
  }
  SmiDataLock(const SmiDataLock&) = delete;
  SmiDataLock& operator=(const SmiDataLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

}  // namespace

void fill_smi_header(u8* buffer, const u8* in) {
  request::store32(buffer, ci::kSmiBufferSignature, ci::kSmiSignature);
  request::store32(buffer, ci::kSmiBufferZero, 0);
  request::store32(buffer, ci::kSmiBufferMark, ci::kSmiMark);
  request::store16(buffer, ci::kSmiBufferPort, request::load16(in, ci::kSmiPort));
  buffer[ci::kSmiBufferCode] = in[ci::kSmiCode];
}

s32 smi_command_sysfs(const LinuxRequest& request, const CallIntfArguments& arguments) {
  if (request.inSize < ci::kPlainSize) return KTR_SHORT_READ;
  if (s32 status = check_argument_sizes(request, arguments); status != KTR_SUCCESS) return status;

  std::lock_guard<std::mutex> threads(g_smiBufferMutex);
  DriverFile smiData(base_driver::kSmiData, O_RDWR);
  if (!smiData.is_open()) return KTR_NOT_PRESENT;
  SmiDataLock lock(smiData);
  if (!lock.locked()) return KTR_LOCK_FAILED;

  u32 size = arguments.data + ci::kSmiBufferHeaderSize;
  u32 address = AllocateApmKernelBuffer(size);
  if (address == 0) return KTR_FAILED;
  WipedBlock buffer(size);
  if (!buffer) return KTR_FAILED;
  fill_smi_header(buffer.get(), request.in);

  PointedRegisters registers(request.in, arguments);
  if (arguments.data != 0) {
    std::memcpy(buffer.get() + ci::kSmiBufferHeaderSize, request.in + arguments.fixed, arguments.data);
    registers.point(address);
  }
  std::memcpy(buffer.get() + ci::kSmiBufferCommand, request.in + ci::kCommand, ci::kCommandSize);

  if (!smiData.rewind() || !smiData.write_all(buffer.get(), size)) return KTR_DATA_ERROR;
  DriverFile smiRequest(base_driver::kSmiRequest, O_WRONLY);
  if (!smiRequest.is_open()) return KTR_NOT_PRESENT;
  if (!smiRequest.write_text("1")) return KTR_DATA_ERROR;
  if (!smiData.rewind() || smiData.read_up_to(buffer.get(), size) != size) return KTR_SHORT_READ;

  std::memcpy(request.out + ci::kCommand, buffer.get() + ci::kSmiBufferCommand, ci::kCommandSize);
  // The named registers read 0 again in the caller's buffer.
  clear_argument_registers(request.in, arguments);
  if (arguments.data != 0) {
    std::memcpy(request.out + arguments.fixed, buffer.get() + ci::kSmiBufferHeaderSize, arguments.data);
  }
  return KTR_SUCCESS;
}

}  // namespace ktr
