// The facade's forwards to the support utilities.
#include <ktrbas/support/utilities.h>

extern "C" {

// Forwards the list conversion and the file watch to the support utilities. A FileProp from
// SMFilePropAlloc belongs to the caller until SMFilePropFree.
astring* SMUTF8ConvertXSVToYSV(const astring* list, astring from, astring to, u32* countOut, u32* sizeOut) {
  return UTF8ConvertXSVToYSV(list, from, to, countOut, sizeOut);
}

FileProp* SMFilePropAlloc(const astring* path) { return FilePropAlloc(path); }

booln SMFilePropIsModified(FileProp* record) { return FilePropIsModified(record); }

void SMFilePropFree(FileProp* record) { FilePropFree(record); }

}  // extern "C"
