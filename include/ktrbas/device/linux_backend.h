/* Linux SMI and firmware-update back end: the lower request function of the
 * user-mode path, which carries calling-interface commands to the
 * systems-management base driver and BIOS images to the firmware-update
 * driver. */
#ifndef KTRBAS_DEVICE_LINUX_BACKEND_H
#define KTRBAS_DEVICE_LINUX_BACKEND_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Requests of the base driver's old device node, sent with ioctl 0x5501.
 * Each begins with the common 20-byte header: s32 status at 8 (preset to -1,
 * 0 from the driver on success), u32 function at 12, u32 parameter length
 * (the bytes after the header) at 16.
 *
 * Function 44, make the SMI buffer (28 bytes): u32 at 24 the wanted size;
 * the driver answers the buffer's physical address in the u32 at 20.
 *
 * Function 47, calling-interface command (69 bytes, parameter length 49):
 *   20 u16 SMI command port, 22 u8 SMI command code, 23 u8 0,
 *   24 u32 0x42534931, 28 u32 36 (the command's length),
 *   32 the 36-byte command (class, select, four argument and four result
 *   registers), 68 u8 0.
 *   The driver raises the SMI and answers the command, with the firmware's
 *   result registers, in bytes 32 to 67.
 *
 * Function 57, calling-interface command with buffer arguments (69 bytes
 * plus the argument data, parameter length 49 plus the data length): the
 * 69 bytes as in function 47, then the argument data of all buffer
 * arguments, one block in the order they lie in the calling-interface
 * buffer. Before sending it the library makes the SMI buffer with function
 * 44 at 53 plus the data length bytes and points each named register of the
 * command at its argument's physical address in that buffer, laid out as the
 * sysfs "smi_data" buffer (the argument data from its byte 53): the buffer's
 * address + 53 + the argument's offset within the data block. The driver
 * places the command and the data there, raises the SMI and answers the
 * command in bytes 32 to 67 and the data, as the firmware left them, from
 * byte 69. */
#define UMLX_NODE_IOCTL 0x5501u
#define UMLX_NODE_MAKE_SMI_BUFFER 44u
#define UMLX_NODE_CALLINTF_COMMAND 47u
#define UMLX_NODE_CALLINTF_BUFFER_COMMAND 57u
#define UMLX_NODE_CALLINTF_REQUEST_SIZE 69u

/* The SMI buffer written to "smi_data": 53 bytes, then the argument data. */
#define UMLX_SMI_BUFFER_SIGNATURE 0x534D4931u
#define UMLX_SMI_BUFFER_MARK 0x42534931u
#define UMLX_SMI_BUFFER_HEADER_SIZE 53u

/* The lower request function of the user-mode path: calling-interface
 * commands (0x40046c0f, 0x40046c10) and the firmware-update sub-functions
 * 1, 3, 4 and 52 of the general request (0x40046c07). */
KTRBAS_API s32 UMLXDeviceIoControl(u32 deviceHandle, u32 requestCode, void* inBuffer, u32 inSize, void* outBuffer,
                                   u32 outSize, u32* bytesReturned, void* reserved);

/* The physical address of an SMI buffer of at least size bytes, or 0. */
KTRBAS_API u32 AllocateApmKernelBuffer(u32 size);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_LINUX_BACKEND_H */
