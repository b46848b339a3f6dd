// The backup name of an INI file and the recovery of an interrupted update.
#pragma once

#include <ktrbas/types.h>

namespace ktr::ini {

// When a backup exists, the update that made it was interrupted: the backup
// is moved over the file so that the last complete version is used. 0 when
// nothing was to be done or the move succeeded, 272 when the backup name
// could not be made, -1 when the move failed.
s32 recover_backup(const char* path);

}  // namespace ktr::ini
