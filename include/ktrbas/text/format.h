/* Formatted output: the library's own locale-independent printf engine.
 *
 * Differences from the C library's printf family that callers should know:
 * - the result is the number of characters stored (without the NUL), not the
 *   length the whole output would have had;
 * - there is no 64-bit integer conversion ("ll" reads the platform's long);
 *   "L" is accepted and ignored: floating arguments are always double;
 * - infinities print "Inf" (with a sign), NaNs "NaN";
 * - "p" always prints "0x" and lower-case hex digits, also for NULL;
 * - "S" takes a ustring (UCS-2) and prints its UTF-8 form;
 * - "D", "O", "U" are "ld", "lo", "lu";
 * - any unknown conversion character prints itself as a one-character field. */
#ifndef KTRBAS_TEXT_FORMAT_H
#define KTRBAS_TEXT_FORMAT_H

#include <stdarg.h>

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The format lock: an unnamed process-local mutex serializing every
 * OSvsnprintf call, with its attach flags. */
extern KTRBAS_API void* pGOSvsnprfLock;
extern KTRBAS_API booln bGOSvsnprfInit;
extern KTRBAS_API booln bGOSvsnprfInitStatus;

/* Creates the format lock on the first call; later calls return the first
 * call's result. */
KTRBAS_API booln OSvsnprfAttach(void);
/* Destroys the format lock when it was attached. */
KTRBAS_API void OSvsnprfDetach(void);

/* Formats into buffer (NULL: count only) of size bytes: at most size - 1
 * characters and a NUL (nothing at all for size 0). truncated (may be NULL)
 * becomes TRUE when a character had to be dropped. Returns the number of
 * characters stored. Runs under the format lock. */
KTRBAS_API s32 OSvsnprintf(astring* buffer, u32 size, booln* truncated, const astring* format,
                           va_list args);
/* OSvsnprintf with the arguments themselves and no truncation flag. */
KTRBAS_API s32 OSsnprintf(astring* buffer, u32 size, const astring* format, ...);
/* The engine itself, without the lock; same arguments and result as
 * OSvsnprintf. */
KTRBAS_API s32 __vsnprintf(astring* buffer, u32 size, booln* truncated, const astring* format,
                           va_list args);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_FORMAT_H */
