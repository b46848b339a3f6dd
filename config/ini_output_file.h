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

  // Creates the file, or empties an existing one that is a regular file of
  // the process's user or root with one link: a link, FIFO or hard link
  // planted at the path is refused, and nothing is emptied before the check.
  bool create(const char* path, u32 mode);
  // Takes over fd, the file at path that the caller has just created
  // exclusively, instead of opening the name again; fd is closed on failure.
  bool adopt(int fd, const char* path, u32 mode);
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
