/* Network address utilities. */
#ifndef KTRBAS_SUPPORT_NETWORK_H
#define KTRBAS_SUPPORT_NETWORK_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* An IPv4 address in network order (its first octet in the lowest byte of
 * memory) to dotted-quad text. *sizeInOut holds the buffer's capacity on entry
 * and the text's length plus 1 on return. No buffer, or one that is too
 * small: 16 with the needed size stored. No size: 2. */
KTRBAS_API s32 IPAddrNetworkToASCII(u32 address, astring* buffer, u32* sizeInOut);

/* Dotted-quad text to an IPv4 address in network order. Leading zeros of an
 * octet are dropped first, so every octet reads as decimal, never as octal
 * ("010.001.000.255" is 10.1.0.255). 0 on success, -1 for a text that is not
 * an address, 2 for a NULL argument. */
KTRBAS_API s32 IPAddrASCIIToNetwork(const astring* text, u32* addressOut);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_NETWORK_H */
