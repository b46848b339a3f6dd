/* Network address utilities. */
#ifndef KTRBAS_SUPPORT_NETWORK_H
#define KTRBAS_SUPPORT_NETWORK_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* An IPv4 address in network order (its first octet in the lowest byte of
 * memory) to dotted-quad text. *sizeInOut holds the buffer's capacity on entry
 * and the text's length plus 1 on return. No buffer, or one that is too
 * small: 16 with the needed size stored. No size: 2. 17 while the IP support
 * is not attached. */
KTRBAS_API s32 IPAddrNetworkToASCII(u32 address, astring* buffer, u32* sizeInOut);

/* Dotted-quad text to an IPv4 address in network order. Leading zeros of an
 * octet are dropped first, so every octet reads as decimal, never as octal
 * ("010.001.000.255" is 10.1.0.255). 0 on success, -1 for a text that is not
 * an address, 2 for a NULL argument, 17 while the IP support is not
 * attached. */
KTRBAS_API s32 IPAddrASCIIToNetwork(const astring* text, u32* addressOut);

/* IP support attach. The calls of this family return 17 while it is not attached. */
KTRBAS_API extern booln bGIPSuptInit;
KTRBAS_API extern booln bGIPSuptInitStatus;
KTRBAS_API booln IPSuptAttach(void);
KTRBAS_API void IPSuptDetach(void);
/* The platform's part of the attach: 0 (nothing to set up on this platform). */
KTRBAS_API s32 OSIPSuptAttach(void);
KTRBAS_API void OSIPSuptDetach(void);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_NETWORK_H */
