// The plain level of run-time libraries: a handle block around the system
// loader's handle, with the file name kept in the same block.
#include <ktrbas/support/library.h>
#include <ktrbas/support/memory.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstring>

namespace {

// Kind word of a library handle; other handle kinds of the layer differ.
constexpr u32 kLibraryHandleKind = 0;

struct LibraryHandle {
  u32 kind;
  astring* fileName;  // points just past the record, into the same block
  void* loaded;       // the system loader's handle
};

LibraryHandle* as_library(void* handle) {
  auto* library = static_cast<LibraryHandle*>(handle);
  if (library->kind != kLibraryHandleKind || library->loaded == nullptr) return nullptr;
  return library;
}

}  // namespace

extern "C" {

void* OSLibLoad(const astring* fileName) {
  if (fileName == nullptr) return nullptr;
  size_t length = std::strlen(fileName);
  auto* library = static_cast<LibraryHandle*>(SMAllocMem(static_cast<u32>(sizeof(LibraryHandle) + length + 1)));
  if (library == nullptr) return nullptr;
  library->kind = kLibraryHandleKind;
  library->fileName = reinterpret_cast<astring*>(library + 1);
  std::memcpy(library->fileName, fileName, length + 1);
  // Immediate binding: a library with an unresolved symbol fails here, not
  // later in the middle of a call.
  library->loaded = ::dlopen(fileName, RTLD_NOW);
  if (library->loaded == nullptr) {
    SMFreeMem(library);
    return nullptr;
  }
  return library;
}

void* OSLibLinkToExportFN(void* handle, const astring* functionName) {
  if (handle == nullptr || functionName == nullptr) return nullptr;
  LibraryHandle* library = as_library(handle);
  if (library == nullptr) return nullptr;
  // Clear a stale report first, so that a symbol whose address is NULL is
  // told apart from a failed lookup.
  ::dlerror();
  void* address = ::dlsym(library->loaded, functionName);
  if (::dlerror() != nullptr) return nullptr;
  return address;
}

s32 OSLibUnLinkFromExportFN(void* handle, const astring* functionName) {
  if (handle == nullptr || functionName == nullptr) return KTR_BAD_ARGUMENT;
  // Addresses stay valid until the library is unloaded: nothing to release.
  return as_library(handle) == nullptr ? KTR_WRONG_KIND : KTR_SUCCESS;
}

s32 OSLibUnLoad(void* handle) {
  if (handle == nullptr) return KTR_BAD_ARGUMENT;
  LibraryHandle* library = as_library(handle);
  s32 status = KTR_WRONG_KIND;
  if (library != nullptr) status = ::dlclose(library->loaded) == 0 ? KTR_SUCCESS : KTR_FAILED;
  SMFreeMem(handle);
  return status;
}

}  // extern "C"
