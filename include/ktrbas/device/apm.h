/* APM command buffer and watchdog. */
#ifndef KTRBAS_DEVICE_APM_H
#define KTRBAS_DEVICE_APM_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The size of the command buffers the library builds; callers of APMCommand
 * may pass other lengths. A first byte of 0x80 or above makes a long-form
 * command, which must be at least 4 bytes long. */
#define APM_COMMAND_BUFFER_SIZE 198
#define APM_LONG_FORM_MIN_LENGTH 4

/* The named mutex that serialises APM commands of all processes. */
#define APM_LOCK_NAME "ktrapiapmdatalock"

/* Bit of the capability word set when the firmware answers the APM query. */
#define APM_CAPABILITY_BIT 0x200u

/* Makes the process's APM context from the 9-byte host system information:
 * TRUE when the firmware answered the capability query. */
KTRBAS_API booln APMAttach(const u8* hostSysInfo);
/* Forgets the context; always TRUE. */
KTRBAS_API booln APMDetach(void);

/* Runs one command in place: 0 with the firmware's reply in the buffer; -1
 * without an APM context or on exhausted memory; 1 when the system ID gives
 * no way to raise the interrupt; 2 for a NULL buffer, a length of 0 or a
 * long-form command shorter than 4 bytes; 7 without a device file; 8 when
 * the device file lock failed; 9 when the command could not be placed in the
 * SMI buffer (no interrupt is raised then); 15 for a short reply. */
KTRBAS_API s32 APMCommand(u8* buffer, u32 length);

/* Watchdog commands chosen by byte 2 of the record (0 or bit 0x08 disables,
 * 0x04 arms with 20, 0x02 arms with 0). */
KTRBAS_API s32 APMWriteWDAction(u8* record);
/* Host control chosen by byte 1 of the record (0x02, 0x04, or 0x08 for a
 * reset through the keyboard controller); byte 1 becomes 0. */
KTRBAS_API s32 APMHostControl(u8* record);
/* The capability query: 0 with APM_CAPABILITY_BIT set in the word, 7 with it
 * cleared, -1 for a NULL word. */
KTRBAS_API s32 APMInitializeQuery(u32* capabilities);

/* The APM lock: a process-local mutex, the device file's record lock, then
 * the named mutex; 0, 7 without a device file, 8 when the record lock failed,
 * or the named mutex's status. APMUnLock releases them in the opposite order
 * and does nothing on a thread that does not hold them. */
KTRBAS_API s32 APMLock(void* lock);
KTRBAS_API void APMUnLock(void* lock);

/* Places a command in the SMI buffer: its physical address, or 0. */
KTRBAS_API u32 APMMemoryWrite(const u8* buffer, u32 length);
/* Takes the reply out of the SMI buffer: 0 or a status. */
KTRBAS_API s32 APMMemoryRead(u8* buffer, u32 length);
/* The SMI buffer belongs to the base driver; nothing to free. */
KTRBAS_API void FreeApmKernelBuffer(void);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_APM_H */
