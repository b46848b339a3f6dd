// Reading the image the firmware-update driver holds back into the reply,
// from the first interface that gives the whole of it.
#include "device/linux_backend_internal.h"
#include "device/request_layout.h"
#include "device/update_driver_files.h"

namespace ktr {
namespace {

namespace ud = update_driver;

bool read_exactly(DriverFile& file, u8* reply, u32 room) { return file.read_up_to(reply, room) == room; }

// The older interface's data file, read only when its size file holds a
// size that is not 0.
enum class Older { whole, short_read, unusable };

Older read_older(const char* dataPath, const char* sizePath, u8* reply, u32 room) {
  DriverFile data(dataPath, O_RDWR);
  DriverFile size(sizePath, O_RDWR);
  if (!data.is_open() || !size.is_open()) return Older::unusable;
  char text[32];
  u32 held = 0;
  if (!size.read_text(text, sizeof text) || !parse_decimal(text, &held) || held == 0) return Older::unusable;
  return read_exactly(data, reply, room) ? Older::whole : Older::short_read;
}

s32 read_proc_files(u8* reply, u32 room) {
  DriverFile imageType(ud::kProcImageType, O_RDWR);
  DriverFile data(ud::kProcRbuData, O_RDWR);
  DriverFile size(ud::kProcRbuDataSize, O_RDWR);
  if (!imageType.is_open() || !data.is_open() || !size.is_open()) return KTR_NOT_PRESENT;
  return read_exactly(data, reply, room) ? KTR_SUCCESS : KTR_SHORT_READ;
}

}  // namespace

s32 serve_image_read_back(const LinuxRequest& request) {
  if (request.outSize < request::kHeaderSize) return request.finish(KTR_BUFFER_TOO_SMALL);
  u8* reply = request.out + request::kHeaderSize;
  u32 room = request.outSize - request::kHeaderSize;
  {
    DriverFile loaded(ud::kLoadedData, O_RDONLY);
    if (loaded.is_open() && read_exactly(loaded, reply, room)) return request.finish(KTR_SUCCESS);
  }
  // A short monolithic image skips the packet files.
  Older mono = read_older(ud::kRbuData, ud::kRbuDataSize, reply, room);
  if (mono == Older::whole) return request.finish(KTR_SUCCESS);
  if (mono == Older::unusable && read_older(ud::kPacketData, ud::kPacketDataSize, reply, room) == Older::whole) {
    return request.finish(KTR_SUCCESS);
  }
  return request.finish(read_proc_files(reply, room));
}

}  // namespace ktr
