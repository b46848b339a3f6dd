// The facade's forwards to the support utilities.
#include <ktrbas/support/utilities.h>

extern "C" {

FileProp* SMFilePropAlloc(const astring* path) { return FilePropAlloc(path); }

booln SMFilePropIsModified(FileProp* record) { return FilePropIsModified(record); }

void SMFilePropFree(FileProp* record) { FilePropFree(record); }

}  // extern "C"
