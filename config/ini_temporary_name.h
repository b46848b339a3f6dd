// The temporary file of a rewrite, made exclusively in the file's directory.
#pragma once

#include <ktrbas/types.h>

namespace ktr::ini {

// GetTmpFile, keeping the descriptor of the file made in *fd (write only,
// close-on-exec) so that the writer never opens the name again.
s32 create_temporary_file(const char* directory, char* name, u32* size, int* fd);

}  // namespace ktr::ini
