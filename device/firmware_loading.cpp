// The firmware class's "loading" file and the load of one image through it.
#include <time.h>

#include "device/image_update_steps.h"
#include "device/linux_backend_internal.h"
#include "device/update_driver_files.h"

namespace ktr {
namespace {

constexpr u32 kLoadingAttempts = 20;
constexpr u32 kAttemptsPerStep = 5;
constexpr long kStepMicroseconds = 1000;

void sleep_microseconds(long microseconds) {
  timespec wait{0, microseconds * 1000};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

}  // namespace

DriverFile open_firmware_loading() {
  for (u32 attempt = 0; attempt < kLoadingAttempts; ++attempt) {
    DriverFile loading(update_driver::kLoading, O_RDWR);
    if (loading.is_open()) return loading;
    // The file appears once the driver has asked for the image: wait a
    // little longer after every five attempts.
    if (attempt + 1 < kLoadingAttempts) sleep_microseconds(static_cast<long>(attempt / kAttemptsPerStep + 1) * kStepMicroseconds);
  }
  return DriverFile();
}

s32 load_through_firmware_class(const u8* image, u32 length) {
  DriverFile loading = open_firmware_loading();
  if (!loading.is_open()) return KTR_NOT_PRESENT;
  s32 outcome = KTR_DATA_ERROR;
  if (loading.write_text("1")) {
    DriverFile data(update_driver::kClassData, O_RDWR);
    if (!data.is_open()) {
      outcome = KTR_NOT_PRESENT;
    } else {
      outcome = data.write_all(image, length) ? KTR_SUCCESS : KTR_DATA_ERROR;
    }
  }
  // The load ends here whatever came of it, so the class does not stay waiting.
  (void)loading.write_text("0");
  return outcome;
}

}  // namespace ktr
