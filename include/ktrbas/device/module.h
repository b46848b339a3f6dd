/* Module lifecycle and public entry points. */
#ifndef KTRBAS_DEVICE_MODULE_H
#define KTRBAS_DEVICE_MODULE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* A device request function, shaped like a driver's I/O-control call: device
 * handle, request code, input buffer and size, output buffer and size, the
 * bytes returned, and a reserved pointer passed as NULL. Non-zero when the
 * request was carried out (its outcome then stands in the reply's status
 * fields), zero when it was refused. */
typedef s32 (*FERXDeviceIoControlFN)(u32 deviceHandle, u32 requestCode, void* inBuffer, u32 inSize,
                                     void* outBuffer, u32 outSize, u32* bytesReturned, void* reserved);

/* Sizes of the cached firmware table records. */
#define FERX_SMBIOS_TABLE_INFO_SIZE 28
#define FERX_MP_TABLE_INFO_SIZE 26
#define FERX_HOST_SYS_INFO_SIZE 9
#define FERX_RCI_TABLE_INFO_SIZE 17
#define FERX_HOST_INFO_SIZE 13

/* The module context record. Not cleared when made. */
typedef struct FERXModuleContextData {
  void* pContextDataLock; /* guards the cached table fields below */
  void* pDriverLoadLock;
  s32 deviceHandle; /* -1 while no device is open */
  u32 exportContext;
  u8 smbiosTableInfo[FERX_SMBIOS_TABLE_INFO_SIZE];
  u8 mpTableInfo[FERX_MP_TABLE_INFO_SIZE];
  u8 hostSysInfo[FERX_HOST_SYS_INFO_SIZE];
  u32 cpuNumPosBitmap;
} __attribute__((packed, aligned(4))) FERXModuleContextData;

/* The object header, followed by its payload; the whole block is cleared when made. */
typedef struct FERXObjHeader {
  u32 totalSize; /* payload size + 20 */
  const astring* pName; /* "ktrbas" */
  void* pIPLock; /* the named mutex "ktrbasumipcl", or NULL */
  FERXDeviceIoControlFN pfnLowerIoControl;
  u8 flags;
  u8 reserved[3];
} __attribute__((packed)) FERXObjHeader;

/* Flags of the object header: user-mode path, and a device file to close. */
#define FERX_OBJ_FLAG_USER_MODE 0x02
#define FERX_OBJ_FLAG_DEVICE_FILE 0x20
#define FERX_OBJ_PAYLOAD_MAX 1004

/* The user-mode device context: an object header with a 396-byte payload
 * holding the firmware table records found at attach. */
#define UHBAS_CONTEXT_PAYLOAD_SIZE 396
typedef struct UHBASDeviceContext {
  FERXObjHeader header;
  u8 mpTableInfo[FERX_MP_TABLE_INFO_SIZE];
  u8 smbiosTableInfo[FERX_SMBIOS_TABLE_INFO_SIZE];
  u8 hostSysInfo[FERX_HOST_SYS_INFO_SIZE];
  u8 reserved1;
  u8 rciTableInfo[FERX_RCI_TABLE_INFO_SIZE];
  u8 hostInfo[FERX_HOST_INFO_SIZE];
  u16 biosUpdateSupport;
  u8 reserved2[300];
} __attribute__((packed)) UHBASDeviceContext;

/* The firmware-update packet buffer of the user-mode path. */
typedef struct FERXUpdatePacketBuffer {
  u8* pBuffer;
  u32 bufferSize;
  u32 bytesFilled;
} __attribute__((packed)) FERXUpdatePacketBuffer;

/* Module and device state. */
#define FERX_STATE_DETACHED 0
#define FERX_STATE_ATTACHING 1
#define FERX_STATE_ATTACHED 2
KTRBAS_API extern s32 modAttachStateG;
KTRBAS_API extern s32 modAttachCountG;
KTRBAS_API extern s32 modDeviceStateG;
KTRBAS_API extern FERXModuleContextData* pMHCDG;
KTRBAS_API extern FERXModuleContextData* pCDHG;
KTRBAS_API extern FERXDeviceIoControlFN pfnUHDeviceIOControlG;
KTRBAS_API extern UHBASDeviceContext* pUHCDG;

KTRBAS_API booln IsModuleDeviceAttached(void);
KTRBAS_API s32 GetModuleDeviceHandle(void);
KTRBAS_API booln IsModuleExiting(void);
KTRBAS_API u32* GetModuleECI(void);
KTRBAS_API s32 ModuleContextDataLock(void);
KTRBAS_API s32 ModuleContextDataUnLock(void);
KTRBAS_API s32 WDMDriverLoadLock(void);
KTRBAS_API s32 WDMDriverLoadUnLock(void);

/* Module and device attach. */
KTRBAS_API FERXModuleContextData* FERXContextDataAlloc(void);
KTRBAS_API void FERXContextDataFree(FERXModuleContextData* record);
KTRBAS_API booln FERXModuleAttach(void);
KTRBAS_API booln FERXModuleDetach(void);
KTRBAS_API booln FERXDeviceAttach(void);
KTRBAS_API booln FERXDeviceDetach(void);
KTRBAS_API booln BASDeviceLoad(FERXModuleContextData* record);
KTRBAS_API booln BASDeviceUnload(FERXModuleContextData* record);
/* Sends an 84-byte BAS request; the driver status of the output, or -1. */
KTRBAS_API s32 BASDriverCmd(void* input, void* output);

/* Device open and close. */
KTRBAS_API booln KTRBASOpen(FERXModuleContextData* record);
KTRBAS_API booln KTRBASClose(FERXModuleContextData* record);
/* Kernel driver kinds: 1 base, 2 RYV2, 3 IPM, 4 TVM. */
KTRBAS_API s32 KMDriverAttach(s32 kind, FERXDeviceIoControlFN* ioControlOut);
KTRBAS_API void KMDriverDetach(s32 handle);
KTRBAS_API s32 UMREVUVOAttach(void);
KTRBAS_API void UMREVUVODetach(s32 descriptor);
KTRBAS_API UHBASDeviceContext* UHBASAttach(FERXModuleContextData* record, FERXDeviceIoControlFN lowerIoControl,
                                           u8 flags);
KTRBAS_API void UHBASDetach(void);

/* Object header. */
KTRBAS_API void* UFERXObjHeaderAlloc(s32 payloadSize, FERXDeviceIoControlFN lowerIoControl, u16 withIPLock, u8 flags);
KTRBAS_API void UFERXObjHeaderFree(void* header);
KTRBAS_API void* UFERXObjHeaderGet(void);
KTRBAS_API s32 UFERXObjIPLock(void);
KTRBAS_API s32 UFERXObjIPUnLock(void);

/* The hardware layer's INI file. */
KTRBAS_API astring* INIGetINIPathFileName(u32 productID, const astring* fileName);
KTRBAS_API s32 FERXINIAttach(void);
KTRBAS_API void FERXINIDetach(void);
KTRBAS_API const astring* FERXINIGetPFNameStatic(void);

/* Small helpers. GetOSLogPFN and GetOSConfigPFN return a heap text that the
 * caller frees with SMFreeMem. */
KTRBAS_API s32 GetLastError(void);
KTRBAS_API astring* GetOSLogPFN(const astring* name);
KTRBAS_API astring* GetOSConfigPFN(const astring* name);

/* Hardware entry points. */
KTRBAS_API u32 KTRBASAPIGetMajorVersion(void);
KTRBAS_API u32 KTRBASAPIGetMinorVersion(void);
KTRBAS_API u32 KTRBASAPIGetRevision(void);
KTRBAS_API booln KTRBASAPIVersion(u8* version);
KTRBAS_API booln KTRBASDriverVersion(u8* version);
KTRBAS_API booln KTRBASHostInfo(u8* hostInfo);
/* Answered from the firmware tables and identity cached at the device attach. */
struct SMBIOSCmdBlock;
KTRBAS_API booln KTRBASHostInfoEx(u8* systemId, u16* twoByteId, u32* familyCode);
KTRBAS_API booln KTRBASHostTagControl(u32 operation, u8* buffer);
KTRBAS_API booln KTRBASBIOSVersion(astring* version);
KTRBAS_API booln KTRBASSMBIOSVersion(u8* major, u8* minor);
KTRBAS_API booln KTRBASSMBIOSCommand(struct SMBIOSCmdBlock* block);
KTRBAS_API booln KTRBASGetCPUNumPosBitmap(u32* bitmap);
/* APM entry points: -1 without a device, else the APM layer's result. */
KTRBAS_API s32 KTRBASAPMCommand(u8* buffer, u32 size);
KTRBAS_API s32 KTRBASAPMWriteWDAction(u8* record);
KTRBAS_API s32 KTRBASAPMHostControl(u8* record);
KTRBAS_API s32 KTRBASAPMInitializeQuery(u32* capabilities);
/* The shutdown's result; 0 without a device. */
KTRBAS_API u32 KTRBASOSShutdown(s16 first, s16 second);
/* Ports and physical memory, without a device attach; the "DW" pair is 16 bits wide. */
KTRBAS_API u8 KTRBASPPReadBT(u32 port);
KTRBAS_API s32 KTRBASPPWriteBT(u32 port, u8 value);
KTRBAS_API u16 KTRBASPPReadDW(u32 port);
KTRBAS_API s32 KTRBASPPWriteDW(u32 port, u16 value);
KTRBAS_API booln KTRBASPhysicalMemoryRead(u32 physicalAddress, void* buffer, u32 length);
KTRBAS_API booln KTRBASPhysicalMemoryWrite(u32 physicalAddress, const void* buffer, u32 length);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_MODULE_H */
