// The SM facade of the system services.
#include <ktrbas/support/sysservices.h>

extern "C" {

// Forwards the shutdown, system-log and kbhit calls to the OS layer and returns its results.
booln SMOSShutdown(u32 ignored, booln reboot) { return OSShutdown(ignored, reboot); }

s32 SMAppendToOSSysLog(u16 logType, u16 category, u32 eventID, const astring* source, const astring* message,
                       const void* unusedData, u32 unusedDataSize) {
  (void)unusedData;
  (void)unusedDataSize;
  // The two data parameters end here; only the message text and its labels go on.
  return OSAppendToSysLog(logType, category, eventID, source, message);
}

u32 SMkbhit(void) { return OSkbhit(); }

}  // extern "C"
