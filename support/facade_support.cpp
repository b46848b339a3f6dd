// The facade of the layer's own calls (ticks, platform, export context) and of the CRC.
#include <ktrbas/digest.h>
#include <ktrbas/support/attach.h>

extern "C" {

// Passes the tick, platform, long-file-name, export-context and CRC calls on to the functions that
// do the work, and keeps no state of its own.
s64 SMRefTicksGet(void) { return OSRefTicksGet(); }

booln SMRefTicksDiffCheckTimer(s64 start, s64 now, s64 timeout, s64* elapsedOut, booln* pastLimitOut,
                               booln* timedOutOut) {
  return SUPTMiscRefTicksDiffCheckTimer(start, now, timeout, elapsedOut, pastLimitOut, timedOutOut);
}

u32 SMOSTypeGet(void) { return OSTypeGet(); }

s32 SMLongFileNamesEnable(void) { return OSLongFileNamesEnable(); }

s32 SMLongFileNamesDisable(void) { return OSLongFileNamesDisable(); }

// Stores 0 through out; a null out is ignored.
void SMGetExportContext(u32* out) { OSGetExportContext(out); }

// The function behind this has an empty body, so savedOut is never written and holds only what the
// caller put there.
void SMSetExportContext(u32* savedOut, u32* context) { OSSetExportContext(savedOut, context); }

void SMResetExportContext(u32* saved) { OSResetExportContext(saved); }

u32 SMGenerateCRC32(const void* buffer, u32 length, u32 count) { return GenerateCRC32(buffer, length, count); }

}  // extern "C"
