/* Dynamic library factory: libraries and their functions shared by name.
 *
 * Named users link to functions of a library by names only. The factory
 * loads a library on its first use, remembers every function looked up in
 * it, and unloads it when its last user lets go (or at detach). Every call
 * below that is not itself a table step serializes on the factory's mutex;
 * the table steps are the building blocks of those calls and expect the
 * caller to hold it. */
#ifndef KTRBAS_SUPPORT_LIBRARY_FACTORY_H
#define KTRBAS_SUPPORT_LIBRARY_FACTORY_H

#include <ktrbas/tree.h>
#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* One loaded library of the factory's table. */
typedef struct DLFLibraryEntry {
  astring* pLibraryName;          /* heap copy; the table's key */
  void* pLibraryHandle;           /* handle of OSLibLoad */
  RedBlackTreeNode* pUserTable;   /* heap copies of the user names */
  RedBlackTreeNode* pSymbolTable; /* DLFSymbolEntry records by name */
  s32 userCount;
  s32 symbolCount;
} __attribute__((packed, aligned(4))) DLFLibraryEntry;

/* A function already looked up in a library. */
typedef struct DLFSymbolEntry {
  astring* pSymbolName; /* heap copy; the table's key */
  void* pAddress;
} __attribute__((packed, aligned(4))) DLFSymbolEntry;

/* The address of functionName in libraryName for user, loading the library
 * and registering the user as needed; with functionName NULL, the library's
 * handle (usable with OSLibLinkToExportFN). NULL when user or libraryName is
 * NULL, the library cannot be loaded, the user cannot be registered or the
 * function is not exported. A registered user stays registered when the
 * function lookup fails. */
KTRBAS_API void* DLFLibLinkToExportFN(const astring* user, const astring* libraryName,
                                      const astring* functionName);
/* Lets user go of libraryName; the last user's call unloads the library.
 * 0 done (also for a library that is not loaded or a user that never linked);
 * -1 the user could not be deleted from the user table or the factory is not
 * usable; 271 a NULL argument. */
KTRBAS_API s32 DLFLibUnLoad(const astring* user, const astring* libraryName);

/* Table steps. */
/* The entry of the library of that name, or NULL. */
KTRBAS_API DLFLibraryEntry* GDLFLibraryGet(const astring* libraryName);
/* Loads the library, enters it in the table with user as its one user; NULL
 * when it cannot be loaded, entered or the user cannot be registered (the
 * library is then unloaded again). */
KTRBAS_API DLFLibraryEntry* GDLFLibraryLoad(const astring* user, const astring* libraryName);
/* Frees the users and functions of an entry already taken out of the table,
 * unloads its library, lowers the number of libraries and frees the entry.
 * The result of OSLibUnLoad; 271 for NULL. */
KTRBAS_API s32 GDLFLibraryUnLoad(DLFLibraryEntry* entry);
/* 0 registered (also when already registered); 271 a NULL argument; 272 no
 * memory; otherwise the table's status. */
KTRBAS_API s32 GDLFLibraryAddUser(DLFLibraryEntry* entry, const astring* user);
/* 0 removed or not registered; -1 the deletion failed; 271 a NULL argument. */
KTRBAS_API s32 GDLFLibraryRemoveUser(DLFLibraryEntry* entry, const astring* user);
/* The recorded address of the function, or NULL. */
KTRBAS_API void* GDLFSymbolGet(DLFLibraryEntry* entry, const astring* functionName);
/* Looks the function up in the library and records it; NULL when it is not
 * exported or cannot be recorded. */
KTRBAS_API void* GDLFSymbolLoad(DLFLibraryEntry* entry, const astring* functionName);
/* Unloads every library of the table and empties it. */
KTRBAS_API void GDLFactoryDestroy(void);

/* Tree callbacks: comparisons of a name (the key) with a record... */
KTRBAS_API s32 GDLFLibraryWalkFind(const void* libraryName, const void* entry);
KTRBAS_API s32 GDLFLibraryWalkInsert(const void* libraryName, const void* entry);
KTRBAS_API s32 GDLFUserListWalk(const void* user, const void* userCopy);
KTRBAS_API s32 GDLFSymbolListWalk(const void* functionName, const void* symbol);
/* ...and the freeing of a record. GDLFSymbolDelWalk takes the library handle
 * as its context, to unlink the function first. */
KTRBAS_API s32 GDLFUserListDelWalk(void* context, void* userCopy);
KTRBAS_API s32 GDLFSymbolDelWalk(void* libraryHandle, void* symbol);
KTRBAS_API s32 GDLFactoryDelWalk(void* context, void* entry);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_LIBRARY_FACTORY_H */
