// The path of the hardware layer's own INI file.
#include <ktrbas/device/module.h>
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>

namespace {

constexpr s32 kHardwareLayerProduct = 44;
constexpr u32 kIniPathType = 64;
constexpr const astring* kIniFileName = "ktrast32.ini";

astring* g_iniPath = nullptr;

}  // namespace

extern "C" {

astring* INIGetINIPathFileName(u32 productID, const astring* fileName) {
  return SMMakePathFileNameByPIDAndType(static_cast<s32>(productID), kIniPathType, "ini", fileName);
}

s32 FERXINIAttach(void) {
  // A repeated attach replaces the path instead of leaking the old one.
  FERXINIDetach();
  g_iniPath = INIGetINIPathFileName(kHardwareLayerProduct, kIniFileName);
  return g_iniPath != nullptr ? KTR_SUCCESS : KTR_OUT_OF_MEMORY;
}

void FERXINIDetach(void) {
  SMFreeGeneric(g_iniPath);
  g_iniPath = nullptr;
}

const astring* FERXINIGetPFNameStatic(void) { return g_iniPath; }

}  // extern "C"
