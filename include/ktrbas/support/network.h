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

/* ---- Address lists and host identity ------------------------------------ */

/* Address families of these calls (not the system's numbers). 0 asks for
 * both where a call takes a family selector. */
#define INET_ADDR_FAMILY_ANY 0u
#define INET_ADDR_FAMILY_IPV4 1u
#define INET_ADDR_FAMILY_IPV6 2u

/* Bytes of the address text of an address string list entry, terminator included. */
#define INET_ADDR_STR_SIZE 256
/* Bytes of one entry of an IPv4 text list: a dotted quad and its terminator. */
#define IP_ADDR_STR_SIZE 16

/* One entry of an address string list (260 bytes). */
typedef struct InetAddrStr {
  u16 family; /* INET_ADDR_FAMILY_IPV4 or INET_ADDR_FAMILY_IPV6 */
  u16 reserved;
  astring text[INET_ADDR_STR_SIZE];
} __attribute__((packed)) InetAddrStr;

/* One entry of an IPv4 text list (16 bytes). */
typedef struct IPAddrStr {
  astring text[IP_ADDR_STR_SIZE];
} __attribute__((packed)) IPAddrStr;

/* The system's address-info record (netdb.h); the IPv6 records below are
 * made by this library and freed with OSFreeAddrInfoList. */
struct addrinfo;

/* Common results: 0 success; 2 a required pointer is NULL; 16 the buffer or
 * list is too small (the size or count needed is returned); 17 the IP
 * support is not attached (except the calls named Std...); 271 an unknown
 * family, a wrong address length or a text that is not an address; 272 no
 * memory; -1 any other failure. */

/* Bracket the calls that use the system's network interface: 0 / no effect. */
KTRBAS_API s32 OSIPSuptAPIAttach(void);
KTRBAS_API void OSIPSuptAPIDetach(void);

/* The host name, cut to the buffer (its last byte is always a terminator);
 * *sizeInOut becomes the length of the text stored plus 1. A capacity of 0
 * writes nothing and gives 16 with the size the whole name needs. */
KTRBAS_API s32 GetIPHostName(astring* buffer, u32* sizeInOut);
/* The same, but *sizeInOut becomes the stored text's length without the terminator. */
KTRBAS_API s32 GetIPFQDN(astring* buffer, u32* sizeInOut);
/* The host name as UCS-2 (sizes in bytes, as UTF8StrToUCS2Str gives them). */
KTRBAS_API s32 UCS2GetIPHostName(ustring* buffer, u32* sizeInOut);
KTRBAS_API s32 UCS2GetIPFQDN(ustring* buffer, u32* sizeInOut);
/* The part after the first "." of the host's official name ("" without a
 * dot); *sizeInOut becomes its length plus 1. A NULL buffer asks for the size
 * only (0); a buffer too small gives 16; -1 when the name cannot be resolved. */
KTRBAS_API s32 GetDNSSuffixName(astring* buffer, u32* sizeInOut);

/* The host's addresses as text: family 0 both, 1 IPv4, 2 IPv6 (IPv6 ones
 * global first, then site-local, then link-local). *countInOut is the number
 * of entries of list on entry (list may be NULL to count) and the number of
 * addresses on return; 16 when they did not all fit. Loopback, point-to-point
 * and stopped interfaces give no IPv4 address; loopback interfaces and those
 * without address resolution give no IPv6 address. */
KTRBAS_API s32 GetInetAddrStrList(u32 family, u32* countInOut, InetAddrStr* list);
/* The IPv4 addresses of the interfaces into an IPv4 text list; hostName is
 * not used. */
KTRBAS_API s32 GetIPAddrStrList(const astring* hostName, u32* countInOut, IPAddrStr* textList);
/* The IPv4 addresses hostName resolves to, or hostName itself when it is a
 * dotted address (read as decimal octets); -1 when it is neither. */
KTRBAS_API s32 StdGetIPAddrStrList(const astring* hostName, u32* countInOut, IPAddrStr* textList);

/* A binary address (4 bytes IPv4, 16 IPv6, network order) as text;
 * *sizeInOut becomes the text's length plus 1. */
KTRBAS_API s32 InetAddrNetworkToUTF8(u32 family, const void* bytes, u32 length, astring* buffer, u32* sizeInOut);
KTRBAS_API s32 StdInetAddrNetworkToUTF8(u32 family, const void* bytes, u32 length, astring* buffer,
                                        u32* sizeInOut);
/* Address text to binary; *sizeInOut holds the capacity of bytes (NULL asks
 * for the size) and becomes 4 or 16. */
KTRBAS_API s32 InetAddrUTF8ToNetwork(u32 family, const astring* text, void* bytes, u32* sizeInOut);
KTRBAS_API s32 StdInetAddrUTF8ToNetwork(u32 family, const astring* text, void* bytes, u32* sizeInOut);

/* List building blocks. With a list, an entry is written at position *count
 * when *count is below capacity (then 0), else 16 and nothing written; without
 * a list only the count moves. *count goes up by 1 in both cases. */
KTRBAS_API s32 InetAddrStrListAddAddrStr(u16 family, const astring* text, InetAddrStr* list, u32 capacity,
                                         u32* count);
KTRBAS_API s32 InetAddrStrListAddAddrBin(u32 family, const void* bytes, u32 length, InetAddrStr* list,
                                         u32 capacity, u32* count);
KTRBAS_API s32 IPAddrStrListAddAddr(u32 address, IPAddrStr* textList, u32 capacity, u32* count);
KTRBAS_API s32 GetInetAddrStrListIPv4(InetAddrStr* list, u32 capacity, u32* count);
KTRBAS_API s32 GetInetAddrStrListIPv6(InetAddrStr* list, u32 capacity, u32* count);
KTRBAS_API s32 OSGetIPAddrStrList(const astring* hostName, u32* countInOut, IPAddrStr* textList);
/* The IPv6 addresses of "/proc/net/if_inet6" as a chain of address-info
 * records (*headOut NULL when there are none): 0, -1 no socket, 272 no memory. */
KTRBAS_API s32 OSGetAddrInfoListIPv6(struct addrinfo** headOut);
/* One IPv6 address-info record for 16 address bytes, or NULL. */
KTRBAS_API struct addrinfo* OSAllocAddrInfoIPv6(const u8* bytes);
KTRBAS_API void OSFreeAddrInfoList(struct addrinfo* head);
/* FALSE for a loopback interface, one without address resolution or one
 * that is down; TRUE
 * otherwise and when its flags cannot be read. */
KTRBAS_API booln OSCheckInterfaceIPv6AddrUse(s32 socket, const astring* interfaceName);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_NETWORK_H */
