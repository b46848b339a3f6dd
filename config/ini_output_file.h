// The output files of the writer: the temporary file of a rewrite.
#pragma once

#include <sys/types.h>

#include <cstdio>

#include <ktrbas/types.h>

#include "support/heap_block.h"

namespace ktr::ini {

// A file created or emptied for writing through a stream, with the given
// mode set on its descriptor. The file is removed when it is
// dropped before keep() is called.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Does not follow a link planted at the path.
  bool create(const char* path, u32 mode);
  // Gives the stream a heap buffer of size bytes, before anything is written;
  // false when the heap is exhausted.
  bool buffer(u32 size);
  FILE* stream() const { return stream_; }
  // Flushes the content to the disk and closes the stream; false when any
  // of it failed (the content may then be incomplete).
  bool finish();
  // Closes and removes the file now.
  void discard();
  // The file stays where it is (it was moved into place, or is to be kept).
  void keep() { path_ = nullptr; }

 private:
  // The stream's buffer; the destructor closes the stream before it is freed.
  HeapBlock<char> buffer_;
  FILE* stream_ = nullptr;
  const char* path_ = nullptr;
};

// Makes the directory entries of path's directory durable (renames,
// creations and removals in it). Failures are not reported: some file
// systems do not sync directories.
void sync_directory_of(const char* path);

}  // namespace ktr::ini
