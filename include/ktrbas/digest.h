/* MD5 (RFC 1321) and CRC32. */
#ifndef KTRBAS_DIGEST_H
#define KTRBAS_DIGEST_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

#define RFC1321_DIGEST_SIZE 16u
#define RFC1321_BLOCK_SIZE 64u

/* MD5 context, 108 bytes, owned by the caller, who reads the digest from it. */
typedef struct RFC1321Context {
  u32 bitCountLow;                  /* message bits hashed, low word */
  u32 bitCountHigh;                 /* message bits hashed, high word */
  u32 state[4];                     /* chaining state A, B, C, D */
  u32 bufferedBytes;                /* bytes waiting in buffer (0 to 63) */
  u8 digest[RFC1321_DIGEST_SIZE];   /* set by RFC1321ComputeMsgDigest */
  u8 buffer[RFC1321_BLOCK_SIZE];    /* the block being gathered */
} __attribute__((packed, aligned(4))) RFC1321Context;

/* Start a message: bit count 0, the RFC 1321 initial state, empty buffer and digest. */
KTRBAS_API void RFC1321Load(RFC1321Context* context);
/* Hash length bytes of data. */
KTRBAS_API void RFC1321AddMsg(RFC1321Context* context, const void* data, u32 length);
/* Pad, hash the last block(s) and store the digest in context->digest. The
 * context must be loaded again before a new message. */
KTRBAS_API void RFC1321ComputeMsgDigest(RFC1321Context* context);
/* Overwrite the whole context with zero bytes. */
KTRBAS_API void RFC1321UnLoad(RFC1321Context* context);
/* Run one 64-byte block through the four rounds into context->state. */
KTRBAS_API void RFC1321Transform(RFC1321Context* context, const void* block);

/* One step of round 1 to 4: *a = b + ((*a + f(b, c, d) + x + t) <<< s), with
 * f the round's function F, G, H or I. */
KTRBAS_API void RFC1321Step4Round1(u32* a, u32 b, u32 c, u32 d, u32 x, s32 s, u32 t);
KTRBAS_API void RFC1321Step4Round2(u32* a, u32 b, u32 c, u32 d, u32 x, s32 s, u32 t);
KTRBAS_API void RFC1321Step4Round3(u32* a, u32 b, u32 c, u32 d, u32 x, s32 s, u32 t);
KTRBAS_API void RFC1321Step4Round4(u32* a, u32 b, u32 c, u32 d, u32 x, s32 s, u32 t);
/* The constant T[i] of RFC 1321 for i from 1 to 64; 0 for any other i. */
KTRBAS_API u32 RFC1321Step4T(u32 i);
/* x rotated left by n bits (a negative n rotates right). */
KTRBAS_API u32 RFC1321Step4RotateLeft(u32 x, s32 n);

/* CRC-32 with the reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF
 * and no final inversion, over count bytes: the first length bytes of
 * buffer, then zero bytes. A count of 0 gives 0xFFFFFFFF. */
KTRBAS_API u32 GenerateCRC32(const void* buffer, u32 length, u32 count);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DIGEST_H */
