/* Calling interface: one firmware command through a system-management
 * interrupt, with up to four memory buffers whose physical addresses the
 * firmware receives in its registers. */
#ifndef KTRBAS_DEVICE_CALLINTF_H
#define KTRBAS_DEVICE_CALLINTF_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The command the firmware reads (36 bytes). Register word k of a buffer
 * argument counts from argument register 1: 0 to 3 the argument registers,
 * 4 to 7 the result registers. */
typedef struct CallIntfCommand {
  u16 cmdClass;
  u16 cmdSelect;
  u32 argReg[4];
  u32 resReg[4];
} __attribute__((packed)) CallIntfCommand;

/* One buffer argument: the register word that receives the data's physical
 * address, the data's length, and the data's offset from the start of the
 * calling-interface buffer. */
typedef struct CallIntfBufferArg {
  u32 regIndex;
  u32 length;
  u32 dataOffset;
} __attribute__((packed)) CallIntfBufferArg;

/* The calling-interface buffer: 73 bytes without buffer arguments (one
 * descriptor slot unused). With n buffer arguments the descriptors take
 * 12 * n bytes from byte 61, and the argument data follow them. */
typedef struct CallIntfBuffer {
  u8 reserved[8];
  s32 driverStatus; /* -1 when the request function refused the request */
  s32 cmdStatus;    /* outcome of the command: 0 or a status */
  u32 function;
  u16 smiPort;      /* I/O port that raises the interrupt */
  u8 smiCode;       /* value written to it */
  u8 reserved2;
  CallIntfCommand command;
  u8 bufferArgCount; /* 0 to 4 */
  CallIntfBufferArg bufferArgs[1];
} __attribute__((packed)) CallIntfBuffer;

#define CALLINTF_BUFFER_SIZE 73u
#define CALLINTF_MAX_BUFFER_ARGS 4u
#define CALLINTF_FIXED_SIZE(count) (61u + 12u * (count))

/* Runs a command of 73 bytes without buffer arguments; TRUE once the device
 * is attached, the outcome in the buffer. */
KTRBAS_API booln KTRBASCallingInterfaceCommand(CallIntfBuffer* buffer);
/* Runs a command with up to four buffer arguments; size covers the whole
 * buffer with the argument data. */
KTRBAS_API booln KTRBASCallingInterfaceCommandEx(CallIntfBuffer* buffer, u32 size, u32 argumentCount);

/* The command in the buffer (used as input and output): 0, else -1. */
KTRBAS_API s32 CallIntfProcessCommand(CallIntfBuffer* buffer, s16 withBuffers, u32 size, u32 argumentCount);
/* Sends one calling-interface request: the driver status after it, -1 when
 * there is no device or the request was refused, 15 when the buffer is
 * shorter than it declares, 271 for a buffer argument aimed at a register
 * word outside the command. */
KTRBAS_API s32 CallIntfCmd(void* input, void* output, u16 withBuffers, u32 inputSize, u32 argumentCount);
/* Fills a command: class and select, argument registers 0, result register
 * 1 = 0xFFFFFFFD, the other result registers 0. */
KTRBAS_API void CallIntfInitCmdBuffer(CallIntfCommand* command, u16 cmdClass, u16 cmdSelect);
/* Has no effect on this platform. */
KTRBAS_API void CallIntfReadNonVolatileStorage(void);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_CALLINTF_H */
