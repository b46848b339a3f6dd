#include "sim/mapping_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ktr::sim {

namespace {

size_t real_page_size() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

// With 4096-byte pages, 5000 becomes 8192, and a multiple of the unit stays as it is.
size_t round_up(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

MappingTable::~MappingTable() {
  std::vector<PendingWrite> pending;
  for (Mapping& mapping : mappings_) write_back(mapping, 0, mapping.length, pending);
  for (Mapping& mapping : mappings_) ::munmap(mapping.base, mapping.length);
  mappings_.clear();
  apply(pending);
}

void* MappingTable::map(const std::shared_ptr<SimFile>& file, size_t length, int prot, int flags, off_t offset,
                        int* error) {
  size_t region = round_up(length, real_page_size());
  // The memory starts writable whatever prot says, because the file's bytes have to be copied in;
  // mprotect sets the requested access afterwards. Bytes that the read does not fill stay zero.
  auto* base = static_cast<uint8_t*>(::mmap(nullptr, region, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (base == MAP_FAILED) {
    *error = errno;
    return MAP_FAILED;
  }
  ssize_t got = file->read_at(base, region, offset);
  if (got < 0) {
    ::munmap(base, region);
    *error = static_cast<int>(-got);
    return MAP_FAILED;
  }
  Mapping mapping{base, region, file, offset, prot, (flags & MAP_SHARED) && (prot & PROT_WRITE), {}};
  // Taken before mprotect, which may remove read access. Private or read-only mappings need no
  // snapshot, as they are not written back.
  if (mapping.write_back) mapping.snapshot.assign(base, base + region);
  if (::mprotect(base, region, prot) != 0) {
    *error = errno;
    ::munmap(base, region);
    return MAP_FAILED;
  }
  std::lock_guard lock(mutex_);
  mappings_.push_back(std::move(mapping));
  return base;
}

void MappingTable::write_back(Mapping& mapping, size_t from, size_t to, std::vector<PendingWrite>& pending) {
  if (!mapping.write_back || from >= to) return;
  // A write-only mapping cannot be compared until it can be read.
  if (!(mapping.prot & PROT_READ)) ::mprotect(mapping.base, mapping.length, mapping.prot | PROT_READ);
  size_t at = from;
  while (at < to) {
    if (mapping.base[at] == mapping.snapshot[at]) {
      ++at;
      continue;
    }
    size_t run = at;
    while (run < to && mapping.base[run] != mapping.snapshot[run]) ++run;
    pending.push_back({mapping.file, mapping.offset + static_cast<off_t>(at),
                       std::vector<uint8_t>(mapping.base + at, mapping.base + run)});
    std::memcpy(mapping.snapshot.data() + at, mapping.base + at, run - at);
    at = run;
  }
  if (!(mapping.prot & PROT_READ)) ::mprotect(mapping.base, mapping.length, mapping.prot);
}

void MappingTable::apply(const std::vector<PendingWrite>& pending) {
  for (const PendingWrite& write : pending) write.file->write_at(write.bytes.data(), write.bytes.size(), write.offset);
}

bool MappingTable::unmap(void* addr, size_t length, int* result) {
  auto* start = static_cast<uint8_t*>(addr);
  if (reinterpret_cast<uintptr_t>(start) % real_page_size() != 0 || length == 0) {
    *result = -EINVAL;
    return true;
  }
  uint8_t* end = start + round_up(length, real_page_size());
  std::vector<PendingWrite> pending;
  std::unique_lock lock(mutex_);
  std::vector<Mapping> kept;
  bool touched = false;
  for (Mapping& mapping : mappings_) {
    uint8_t* mapped_end = mapping.base + mapping.length;
    if (end <= mapping.base || start >= mapped_end) {
      kept.push_back(std::move(mapping));
      continue;
    }
    touched = true;
    uint8_t* cut_from = start > mapping.base ? start : mapping.base;
    uint8_t* cut_to = end < mapped_end ? end : mapped_end;
    size_t from = static_cast<size_t>(cut_from - mapping.base);
    size_t to = static_cast<size_t>(cut_to - mapping.base);
    write_back(mapping, from, to, pending);
    // What stays mapped on either side of the cut remains a mapping.
    if (from > 0) {
      Mapping left = mapping;
      left.length = from;
      if (left.write_back) left.snapshot.resize(from);
      kept.push_back(std::move(left));
    }
    if (to < mapping.length) {
      Mapping right = mapping;
      right.base = cut_to;
      right.length = mapping.length - to;
      right.offset = mapping.offset + static_cast<off_t>(to);
      if (right.write_back) right.snapshot.assign(mapping.snapshot.begin() + static_cast<ptrdiff_t>(to), mapping.snapshot.end());
      kept.push_back(std::move(right));
    }
  }
  if (!touched) return false;
  mappings_ = std::move(kept);
  *result = ::munmap(addr, static_cast<size_t>(end - start)) == 0 ? 0 : -errno;
  lock.unlock();
  apply(pending);
  return true;
}

void MappingTable::flush(const SimFile* file) {
  std::vector<PendingWrite> pending;
  {
    std::lock_guard lock(mutex_);
    for (Mapping& mapping : mappings_) {
      if (file == nullptr || mapping.file.get() == file) write_back(mapping, 0, mapping.length, pending);
    }
  }
  apply(pending);
}

void MappingTable::refresh_memory(uint64_t address, uint64_t length) {
  const uint64_t end = length > UINT64_MAX - address ? UINT64_MAX : address + length;
  std::lock_guard lock(mutex_);
  for (Mapping& mapping : mappings_) {
    if ((mapping.prot & PROT_WRITE) || !mapping.file->views_physical_memory()) continue;
    const auto first = static_cast<uint64_t>(mapping.offset);
    const uint64_t last = first + mapping.length;
    if (end <= first || address >= last) continue;
    const uint64_t from = address > first ? address : first;
    const uint64_t to = end < last ? end : last;
    uint8_t* at = mapping.base + (from - first);
    // The mapping's own protection is put back once its bytes are new.
    ::mprotect(mapping.base, mapping.length, PROT_READ | PROT_WRITE);
    mapping.file->read_at(at, static_cast<size_t>(to - from), static_cast<off_t>(from));
    ::mprotect(mapping.base, mapping.length, mapping.prot);
  }
}

size_t MappingTable::count() const {
  std::lock_guard lock(mutex_);
  return mappings_.size();
}

}  // namespace ktr::sim
