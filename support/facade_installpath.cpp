// The facade of the install-path registry.
#include <ktrbas/support/installpath.h>

extern "C" {

// Forwards path lookups, product ID conversions and path building to the install-path functions
// and returns their results unchanged. The last three calls are shorthands that supply the path
// type themselves, and SMGetInstallPath supplies the product as well.
s32 SMGetPathByProductIDandType(s32 productID, u32 pathType, astring* buffer, u32* sizeInOut) {
  return SUPTMiscGetPathByProductIDandType(productID, pathType, buffer, sizeInOut);
}

astring* SMProductIDToSID(s32 productID) { return SUPTMiscProductIDToSID(productID); }

s32 SMProductSIDToID(const astring* stringID) { return SUPTMiscProductSIDToID(stringID); }

s32 SMExpandZuInstallPathString(const astring* text, astring* buffer, u32* sizeInOut) {
  return SUPTMiscExpandZuInstallPathString(text, buffer, sizeInOut);
}

// The size goes in by value here, so unlike the sizeInOut calls this one cannot hand a needed size
// back.
s32 SMZuInstallPath(astring* buffer, u32 size) { return SUPTMiscZuInstallPath(buffer, size); }

astring* SMGetLocalizedPathFileName(const astring* base, const astring* directory, const astring* locale,
                                    const astring* subDirectory, const astring* fileName) {
  return GetLocalizedPathFileName(base, directory, locale, subDirectory, fileName);
}

astring* SMMakePathFileNameByPIDAndType(s32 productID, u32 pathType, const astring* subDirectory,
                                        const astring* fileName) {
  return MakePathFileNameByPIDAndType(productID, pathType, subDirectory, fileName);
}

s32 SMGetInstallPathByProductID(s32 productID, astring* buffer, u32* sizeInOut) {
  // Gives the same result as SMGetPathByProductIDandType called with KTR_PATH_TYPE_INSTALL.
  return SUPTMiscGetPathByProductIDandType(productID, KTR_PATH_TYPE_INSTALL, buffer, sizeInOut);
}

s32 SMGetInstallPath(astring* buffer, u32* sizeInOut) {
  // Both product and type are fixed, so the caller brings only the buffer and its size.
  return SUPTMiscGetPathByProductIDandType(KTR_PRODUCT_INSTRUMENTATION, KTR_PATH_TYPE_INSTALL, buffer, sizeInOut);
}

astring* SMMakePathFileNameByPID(s32 productID, const astring* subDirectory, const astring* fileName) {
  // The arguments are those of SMMakePathFileNameByPIDAndType without the type.
  return MakePathFileNameByPIDAndType(productID, KTR_PATH_TYPE_INSTALL, subDirectory, fileName);
}

}  // extern "C"
