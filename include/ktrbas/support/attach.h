/* Support layer attach, version, reference ticks and the SM facade. */
#ifndef KTRBAS_SUPPORT_ATTACH_H
#define KTRBAS_SUPPORT_ATTACH_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Platform kinds of gOSType. */
#define KTR_OS_TYPE_LINUX 3
#define KTR_OS_TYPE_VMWARE_ESX 4
#define KTR_OS_TYPE_XEN 5

/* Attaches not yet matched by a detach. */
KTRBAS_API extern s32 g_KTSUPTUseCount;
/* The platform kind: 3 Linux, 4 VMware ESX, 5 Xen. */
KTRBAS_API extern u32 gOSType;
/* The registration file found at attach: a heap copy of the path named by
 * "/etc/zureg.ini", one of the built-in fallback paths, or NULL. */
KTRBAS_API extern const astring* p_gZURegPathFileName;
/* The built-in fallback registration files, in order of preference. */
KTRBAS_API extern const astring* const p_gZURegPFNames[2];
/* The export context recorded at attach. */
KTRBAS_API extern u32 g_origECI;

/* Layer attach and detach, with a use count. */
KTRBAS_API booln KTSUPTAttach(void);
KTRBAS_API booln KTSUPTDetach(void);

/* OS attach: the platform kind, the registration file and the file-lock table. */
KTRBAS_API booln OSSuptAttach(void);
KTRBAS_API void OSSuptDetach(void);
/* 0 path read from "/etc/zureg.ini"; 260 that file cannot be opened; -1 otherwise. */
KTRBAS_API s32 GetZURegPath(void);

/* Reference ticks: milliseconds since 1970, -1 for no value. */
KTRBAS_API s64 OSRefTicksGet(void);
KTRBAS_API booln SUPTMiscRefTicksIsValid(s64 ticks);
KTRBAS_API s64 SUPTMiscRefTicksDiff(s64 start, s64 end);
KTRBAS_API booln SUPTMiscRefTicksDiffCheckTimer(s64 start, s64 now, s64 timeout, s64* elapsedOut,
                                                booln* pastLimitOut, booln* timedOutOut);
KTRBAS_API s64 SMRefTicksGet(void);
KTRBAS_API booln SMRefTicksDiffCheckTimer(s64 start, s64 now, s64 timeout, s64* elapsedOut, booln* pastLimitOut,
                                          booln* timedOutOut);

/* Platform. */
KTRBAS_API u32 OSTypeGet(void);
KTRBAS_API u32 SMOSTypeGet(void);
KTRBAS_API s32 OSLongFileNamesEnable(void);
KTRBAS_API s32 OSLongFileNamesDisable(void);
KTRBAS_API s32 SMLongFileNamesEnable(void);
KTRBAS_API s32 SMLongFileNamesDisable(void);

/* Export context: always 0 on this platform. */
KTRBAS_API void OSGetExportContext(u32* out);
KTRBAS_API void OSSetExportContext(u32* savedOut, u32* context);
KTRBAS_API void OSResetExportContext(u32* saved);
KTRBAS_API void SMGetExportContext(u32* out);
KTRBAS_API void SMSetExportContext(u32* savedOut, u32* context);
KTRBAS_API void SMResetExportContext(u32* saved);

/* The facade of the CRC-32 of count bytes: buffer's first length bytes, then zeros. */
KTRBAS_API u32 SMGenerateCRC32(const void* buffer, u32 length, u32 count);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_ATTACH_H */
