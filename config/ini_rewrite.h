// The rewrite of an existing INI file, for the writer that made its
// temporary file itself.
#pragma once

#include <ktrbas/types.h>

namespace ktr::ini {

// UpdateValue through the temporary file tmpFd that the caller has just
// created exclusively at tmpPath (taken over: closed in every case), so that
// the name is never opened again.
s32 update_value_through(const char* section, const char* key, const char* value, const char* path,
                         const char* tmpPath, int tmpFd);

}  // namespace ktr::ini
