/* Device request dispatcher. */
#ifndef KTRBAS_DEVICE_DISPATCHER_H
#define KTRBAS_DEVICE_DISPATCHER_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Request codes of the device request function. */
#define KTRBAS_IOCTL_BAS 0x40046c00u
#define KTRBAS_IOCTL_CMOS 0x40046c01u
#define KTRBAS_IOCTL_GENERAL 0x40046c07u
#define KTRBAS_IOCTL_CALLINTF 0x40046c0fu
#define KTRBAS_IOCTL_CALLINTF_BUFFERS 0x40046c10u

/* Sizes of the request header: 48 bytes, 44 for the short form, and of the
 * BAS and CMOS requests. */
#define KTRBAS_REQUEST_HEADER_SIZE 48
#define KTRBAS_REQUEST_SHORT_HEADER_SIZE 44
#define KTRBAS_BAS_REQUEST_SIZE 84
#define KTRBAS_CMOS_REQUEST_SIZE 30

/* The image packet of the packetized BIOS image exchange. */
#define KTRBAS_IMAGE_PACKET_SIZE 4096
#define KTRBAS_IMAGE_PACKET_PAYLOAD 4064
#define KTRBAS_IMAGE_PACKET_SIGNATURE 0x4b505224u

/* The device request function of the user-mode path. */
KTRBAS_API s32 UHBASDeviceIoControl(u32 deviceHandle, u32 requestCode, void* inBuffer, u32 inSize, void* outBuffer,
                                    u32 outSize, u32* bytesReturned, void* reserved);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_DISPATCHER_H */
