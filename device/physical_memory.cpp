// Physical memory through "/dev/mem": mapped a page range at a time, or read
// and written at an offset, as the context's memory access mode says. Mapped
// reads go through the window kept from the last one; every other access
// opens and closes its own descriptor.
#include <sys/mman.h>

#include <cstring>
#include <type_traits>

#include "device/kept_memory_window.h"
#include "device/memory_io_context.h"
#include "platform/host.h"

static_assert(sizeof(MIOCtxData) == 12);
static_assert(offsetof(MIOCtxData, portAccessMode) == 4 && offsetof(MIOCtxData, memAccessMode) == 8);
// The pointer pMapped comes first and physicalOffset must start at byte 4, so a build with 8-byte
// pointers stops here.
static_assert(sizeof(PhysicalMemoryMapRecord) == 12);
static_assert(offsetof(PhysicalMemoryMapRecord, physicalOffset) == 4 && offsetof(PhysicalMemoryMapRecord, length) == 8);

namespace ktr {

namespace {

// A "/dev/mem" descriptor closed at scope end.
class DevMem {
 public:
  explicit DevMem(s32 mode) : fd_(PhysicalMemoryOpen(mode)) {}
  ~DevMem() {
    if (fd_ >= 0) PhysicalMemoryClose(fd_);
  }
  // Copying is barred because two owners would close the same descriptor twice.
  DevMem(const DevMem&) = delete;
  DevMem& operator=(const DevMem&) = delete;
  bool is_open() const { return fd_ >= 0; }
  s32 fd() const { return fd_; }

 private:
  s32 fd_;
};

// A mapping unmapped at scope end.
class Mapping {
 public:
  Mapping(const DevMem& mem, u32 address, u32 length, s32 protection) : record_{nullptr, address, length} {
    // A successful map rewrites record_ to the page-aligned start and the rounded length, so
    // offset_ is how far the wanted address lies into the mapping: with 4096-byte pages, address
    // 0xF0010 gives start 0xF0000 and offset_ 0x10. After a failure record_ is unchanged and
    // offset_ is 0.
    mapped_ = PhysicalMemoryMap(mem.fd(), &record_, protection) == 0;
    offset_ = address - record_.physicalOffset;
  }
  ~Mapping() {
    if (mapped_) PhysicalMemoryUnmap(&record_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  bool is_mapped() const { return mapped_; }
  // Whether length bytes from the wanted address lie inside the mapping.
  bool holds(u32 length) const { return u64{offset_} + length <= record_.length; }
  // Meaningful only once is_mapped() is true; before that pMapped is still null.
  u8* wanted() const { return static_cast<u8*>(record_.pMapped) + offset_; }

 private:
  PhysicalMemoryMapRecord record_;
  bool mapped_ = false;
  u32 offset_ = 0;
};

// An unknown mode gives -1 and not 0, because O_RDONLY is itself 0 on Linux.
int open_flags(s32 mode) {
  switch (mode) {
    case PHYS_MEM_OPEN_READ: return O_RDONLY;
    case PHYS_MEM_OPEN_WRITE: return O_WRONLY;
    case PHYS_MEM_OPEN_READ_WRITE: return O_RDWR;
    default: return -1;
  }
}

int map_protection(s32 protection) {
  switch (protection) {
    case PHYS_MEM_MAP_READ: return PROT_READ;
    case PHYS_MEM_MAP_READ_WRITE: return PROT_READ | PROT_WRITE;
    case PHYS_MEM_MAP_WRITE: return PROT_WRITE;
    default: return -1;
  }
}

// The context's page size wins over the host's. The 4096 fallback also keeps the divisor in
// PhysicalMemoryMap from being zero.
u64 page_size() {
  long size = pMIOCtxData ? static_cast<long>(pMIOCtxData->pageSize) : host().page_size();
  return size > 0 ? static_cast<u64>(size) : 4096;
}

// Success is the offset coming back equal to the address, not merely non-negative, so an address
// that turns negative as off_t can still pass.
bool positioned_at(const DevMem& mem, u32 address) {
  return host().lseek(mem.fd(), static_cast<off_t>(address), SEEK_SET) == static_cast<off_t>(address);
}

booln positioned_read(u32 address, void* buffer, u32 length) {
  DevMem mem(PHYS_MEM_OPEN_READ);
  if (!mem.is_open() || !positioned_at(mem, address)) return FALSE;
  // A short read still counts: the bytes before the end of what the kernel
  // offers are there. The rest of the buffer is cleared, so that a caller
  // parsing it never reads what it held before.
  ssize_t got = host().read(mem.fd(), buffer, length);
  size_t filled = got > 0 ? static_cast<size_t>(got) : 0;
  if (filled < length) std::memset(static_cast<u8*>(buffer) + filled, 0, length - filled);
  return got >= 1 ? TRUE : FALSE;
}

booln mapped_write(u32 address, const void* buffer, u32 length) {
  // Writing still needs a read-write descriptor: mmap refuses a shared writable mapping of one
  // opened write-only.
  DevMem mem(PHYS_MEM_OPEN_READ_WRITE);
  if (!mem.is_open()) return FALSE;
  Mapping mapping(mem, address, length, PHYS_MEM_MAP_READ_WRITE);
  if (!mapping.is_mapped() || !mapping.holds(length)) return FALSE;
  std::memcpy(mapping.wanted(), buffer, length);
  return TRUE;
}

// Unlike the read, a partial transfer is a failure here, though the bytes already accepted may
// have changed memory.
booln positioned_write(u32 address, const void* buffer, u32 length) {
  DevMem mem(PHYS_MEM_OPEN_READ_WRITE);
  if (!mem.is_open() || !positioned_at(mem, address)) return FALSE;
  return host().write(mem.fd(), buffer, length) == static_cast<ssize_t>(length) ? TRUE : FALSE;
}

}  // namespace

}  // namespace ktr

extern "C" {

s32 PhysicalMemoryOpen(s32 mode) {
  int flags = ktr::open_flags(mode);
  if (flags < 0) return -1;
  return ktr::host().open(ktr::kDevMemPath, flags | O_CLOEXEC, 0);
}

s32 PhysicalMemoryClose(s32 descriptor) { return ktr::host().close(descriptor); }

// On success the record describes the mapping instead of the request, and PhysicalMemoryUnmap
// needs it in that form. On failure it is left untouched.
s32 PhysicalMemoryMap(s32 descriptor, PhysicalMemoryMapRecord* map, s32 protection) {
  int prot = ktr::map_protection(protection);
  if (map == nullptr || prot < 0) return -1;
  u64 page = ktr::page_size();
  // The sums run in 64 bits so that a range reaching past 4 GiB does not wrap. With 4096-byte
  // pages, offset 0x12FFE and length 4 give start 0x12000, end 0x13002 and a mapped length of
  // 0x2000, two pages for four bytes. A zero length is refused only on a page boundary; elsewhere
  // it maps one page.
  u64 wanted = map->physicalOffset;
  u64 start = wanted - wanted % page;
  u64 end = wanted + map->length;
  u64 length = (end - start + page - 1) / page * page;
  // The whole range must be addressable in this process.
  if (length == 0 || length > 0xFFFFFFFFu) return -1;
  void* mapped = ktr::host().mmap(nullptr, static_cast<size_t>(length), prot, MAP_SHARED, descriptor,
                                  static_cast<off_t>(start));
  if (mapped == MAP_FAILED) return -1;
  map->pMapped = mapped;
  map->physicalOffset = static_cast<u32>(start);
  map->length = static_cast<u32>(length);
  return 0;
}

// Takes the start and rounded length that PhysicalMemoryMap stored. The record is not cleared, so
// it must be unmapped only once.
s32 PhysicalMemoryUnmap(PhysicalMemoryMapRecord* map) {
  if (map == nullptr) return -1;
  return ktr::host().munmap(map->pMapped, map->length);
}

booln PhysicalMemoryRead(u32 physicalAddress, void* buffer, u32 length) {
  // Nothing asked is nothing read, in every mode.
  if (buffer == nullptr || length == 0) return FALSE;
  switch (ktr::memory_access_mode()) {
    case MIO_MEM_ACCESS_MAPPED: return ktr::read_through_kept_window(physicalAddress, buffer, length);
    case MIO_MEM_ACCESS_POSITIONED: return ktr::positioned_read(physicalAddress, buffer, length);
    default: return FALSE;
  }
}

booln PhysicalMemoryWrite(u32 physicalAddress, const void* buffer, u32 length) {
  if (buffer == nullptr || length == 0) return FALSE;
  switch (ktr::memory_access_mode()) {
    case MIO_MEM_ACCESS_MAPPED: return ktr::mapped_write(physicalAddress, buffer, length);
    case MIO_MEM_ACCESS_POSITIONED: return ktr::positioned_write(physicalAddress, buffer, length);
    default: return FALSE;
  }
}

// Both calls ignore their argument and change no state.
booln EnableSMBIOSTableMemoryAccess(u32) { return TRUE; }
booln EnableRCITableMemoryAccess(u32) { return TRUE; }

}  // extern "C"
