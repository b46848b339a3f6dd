// Sweep rows of the device frame: on the simulated server with the module
// attached. The first hardware call attaches the device; each row starts with
// the device detached, so that every call sweeps that attach: a failed one
// leaves the device detached and no descriptor open.
#include <ktrbas/device/apm.h>
#include <ktrbas/device/callintf.h>
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/device/memport.h>
#include <ktrbas/device/module.h>
#include <ktrbas/device/pci.h>
#include <ktrbas/firmware/smbios_cmd.h>
#include <ktrbas/support/memory.h>

#include <cstring>

#include "oom/sweep_row.h"
#include "sim/sim_host.h"

namespace ktr::oom {
namespace {

void detach_device(Bed&) {
  if (modDeviceStateG != FERX_STATE_DETACHED) {
    KTRBASClose(pMHCDG);
    modDeviceStateG = FERX_STATE_DETACHED;
  }
}

void attach_device(Bed&) { IsModuleDeviceAttached(); }

// Whether the device is attached, and the descriptors the machine has open.
std::string device_state(Bed& bed) {
  return std::to_string(modDeviceStateG) + " " + std::to_string(pUHCDG != nullptr) + " " +
         std::to_string(bed.machine()->open_descriptors());
}

// A hardware entry point called with the device detached.
// The outcome carries the device's state: a call that fails leaves it
// detached with no descriptor open; one that gets by without the failed block
// (a driver library it could not load, a feature such as APM left out) leaves
// a whole attach.
Row first_call(const char* name, std::function<std::string()> call, std::string success,
               std::vector<std::string> failures) {
  return Row{name, Setting::Module, detach_device,
             [call](Bed& bed) {
               std::string out = call();
               return out + " | " + device_state(bed);
             },
             std::move(success), std::move(failures), {}, detach_device};
}

// A call below the entry points, with the device attached.
// Rows marked kNoAllocation allocate only in attaches that the device attach
// above already made (APM's lock, the PCI lock): swept in the first-call rows.
Row attached(const char* name, std::function<std::string()> call, std::string success,
             std::vector<std::string> failures, bool allocates = true) {
  return Row{name, Setting::Module, attach_device, [call](Bed&) { return call(); }, std::move(success),
             std::move(failures), device_state, {}, allocates};
}

std::string yes(booln value) { return value == TRUE ? "TRUE" : value == FALSE ? "FALSE" : std::to_string(value); }

}  // namespace

std::vector<Row> device_rows() {
  return {
      first_call("IsModuleDeviceAttached", [] { return yes(IsModuleDeviceAttached()); }, "TRUE | 2 1 0", {"TRUE | 2 1 0", "FALSE | 0 0 0"}),
      first_call("GetModuleDeviceHandle", [] { return status(GetModuleDeviceHandle()); }, "2 | 2 1 0", {"2 | 2 1 0", "-1 | 0 0 0"}),
      first_call("FERXDeviceAttach", [] { return yes(FERXDeviceAttach()); }, "FALSE | 0 0 0", {"FALSE | 0 0 0"}),
      first_call("KTRBASAPIVersion", [] {
        u8 v[4] = {};
        return yes(KTRBASAPIVersion(v));
      }, "TRUE | 2 1 0", {"TRUE | 2 1 0", "FALSE | 0 0 0"}),
      first_call("KTRBASDriverVersion", [] {
        u8 v[4] = {};
        booln ok = KTRBASDriverVersion(v);
        return yes(ok) + " " + std::to_string(v[0]) + "." + std::to_string(v[1]);
      }, "TRUE 9.31 | 2 1 0", {"TRUE 9.31 | 2 1 0", "FALSE 0.0 | 0 0 0"}),
      first_call("KTRBASHostInfo", [] {
        u8 info[64] = {};
        return yes(KTRBASHostInfo(info));
      }, "TRUE | 2 1 0", {"TRUE | 2 1 0", "FALSE | 0 0 0"}),
      first_call("KTRBASHostInfoEx", [] {
        u8 id = 0;
        u16 two = 0;
        u32 family = 0;
        return yes(KTRBASHostInfoEx(&id, &two, &family));
      }, "TRUE | 2 1 0", {"TRUE | 2 1 0", "FALSE | 0 0 0"}),
      first_call("KTRBASHostTagControl", [] {
        u8 buffer[80] = {};
        return yes(KTRBASHostTagControl(0, buffer));
      }, "FALSE | 2 1 0", {"FALSE | 2 1 0", "FALSE | 0 0 0"}),
      first_call("KTRBASSMBIOSVersion", [] {
        u8 major = 0, minor = 0;
        booln ok = KTRBASSMBIOSVersion(&major, &minor);
        return yes(ok) + " " + std::to_string(major) + "." + std::to_string(minor);
      }, "TRUE 2.8 | 2 1 0", {"TRUE 2.8 | 2 1 0", "FALSE 0.0 | 0 0 0"}),
      first_call("KTRBASSMBIOSCommand", [] {
        SMBIOSCmdBlock block{};
        block.command = SMBIOS_CMD_TABLE_INFO;
        booln ok = KTRBASSMBIOSCommand(&block);
        return yes(ok) + " " + std::to_string(block.status);
      }, "TRUE 0 | 2 1 0", {"TRUE 0 | 2 1 0", "FALSE 0 | 0 0 0"}),
      first_call("KTRBASGetCPUNumPosBitmap", [] {
        u32 bitmap = 0;
        return yes(KTRBASGetCPUNumPosBitmap(&bitmap));
      }, "TRUE | 2 1 0", {"TRUE | 2 1 0", "FALSE | 0 0 0"}),
      first_call("KTRBASBIOSVersion", [] {
        char version[128] = "";
        booln ok = KTRBASBIOSVersion(version);
        return yes(ok) + " " + version;
      }, "TRUE A07 | 2 1 0", {"TRUE A07 | 2 1 0", "FALSE  | 0 0 0", "FALSE  | 2 1 0"}),
      first_call("KTRBASAPMCommand", [] {
        u8 buffer[64] = {};
        return status(KTRBASAPMCommand(buffer, sizeof buffer));
      }, "-1 | 2 1 0", {"-1 | 2 1 0", "-1 | 0 0 0"}),
      first_call("KTRBASAPMWriteWDAction", [] {
        u8 record[64] = {};
        return status(KTRBASAPMWriteWDAction(record));
      }, "-1 | 2 1 0", {"-1 | 2 1 0", "-1 | 0 0 0"}),
      first_call("KTRBASAPMHostControl", [] {
        u8 record[64] = {};
        return status(KTRBASAPMHostControl(record));
      }, "-1 | 2 1 0", {"-1 | 2 1 0", "-1 | 0 0 0"}),
      first_call("KTRBASAPMInitializeQuery", [] {
        u32 caps = 0;
        return status(KTRBASAPMInitializeQuery(&caps));
      }, "7 | 2 1 0", {"7 | 2 1 0", "-1 | 0 0 0"}),
      first_call("KTRBASOSShutdown", [] { return std::to_string(KTRBASOSShutdown(0, 0)); }, "1 | 2 1 0", {"1 | 2 1 0", "0 | 0 0 0"}),
      first_call("KTRBASCallingInterfaceCommand", [] {
        u8 raw[128] = {};
        auto* buffer = reinterpret_cast<CallIntfBuffer*>(raw);
        return yes(KTRBASCallingInterfaceCommand(buffer));
      }, "TRUE | 2 1 0", {"TRUE | 2 1 0", "FALSE | 0 0 0"}),
      first_call("KTRBASCallingInterfaceCommandEx", [] {
        u8 raw[128] = {};
        auto* buffer = reinterpret_cast<CallIntfBuffer*>(raw);
        return yes(KTRBASCallingInterfaceCommandEx(buffer, sizeof raw, 0));
      }, "TRUE | 2 1 0", {"TRUE | 2 1 0", "FALSE | 0 0 0"}),
      attached("CallIntfProcessCommand", [] {
        u8 raw[128] = {};
        return status(CallIntfProcessCommand(reinterpret_cast<CallIntfBuffer*>(raw), 0, sizeof raw, 0));
      }, "-1", {}, kNoAllocation),
      attached("CallIntfCmd", [] {
        u8 in[128] = {}, out[128] = {};
        return status(CallIntfCmd(in, out, 0, sizeof in, 0));
      }, "-1", {}, kNoAllocation),
      {"APMAttach", Setting::Module, [](Bed& bed) {
         attach_device(bed);
         APMDetach();
       }, // This machine has no APM handler, so the attach ends FALSE either way; the
       // sweep shows that it gives back what it made on every path.
       [](Bed&) { return yes(APMAttach(pUHCDG != nullptr ? pUHCDG->hostSysInfo : nullptr)); }, "FALSE", {"FALSE"}, {},
       [](Bed&) { APMAttach(pUHCDG != nullptr ? pUHCDG->hostSysInfo : nullptr); }},
      attached("APMCommand", [] {
        u8 buffer[64] = {};
        return status(APMCommand(buffer, sizeof buffer));
      }, "-1", {}, kNoAllocation),
      attached("APMWriteWDAction", [] {
        u8 record[64] = {};
        return status(APMWriteWDAction(record));
      }, "-1", {}, kNoAllocation),
      attached("APMHostControl", [] {
        u8 record[64] = {};
        return status(APMHostControl(record));
      }, "-1", {}, kNoAllocation),
      attached("APMInitializeQuery", [] {
        u32 caps = 0;
        return status(APMInitializeQuery(&caps));
      }, "7", {}, kNoAllocation),
      attached("APMLock", [] {
        void* lock = nullptr;
        s32 s = APMLock(&lock);
        if (s == 0) APMUnLock(&lock);
        return status(s);
      }, "7", {}, kNoAllocation),
      attached("APMUnLock", [] {
        void* lock = nullptr;
        s32 s = APMLock(&lock);
        APMUnLock(&lock);
        return status(s);
      }, "7", {}, kNoAllocation),
      attached("APMMemoryWrite", [] {
        u8 buffer[16] = {1, 2, 3};
        return std::to_string(APMMemoryWrite(buffer, sizeof buffer));
      }, "0", {}, kNoAllocation),
      attached("APMMemoryRead", [] {
        u8 buffer[16] = {};
        return status(APMMemoryRead(buffer, sizeof buffer));
      }, "7", {}, kNoAllocation),
      attached("UHBASDeviceIoControl", [] {
        u8 out[64] = {};
        u32 returned = 0;
        return status(UHBASDeviceIoControl(GetModuleDeviceHandle(), 1, nullptr, 0, out, sizeof out, &returned, nullptr));
      }, "0", {}, kNoAllocation),
      attached("UMLXDeviceIoControl", [] {
        u8 out[64] = {};
        u32 returned = 0;
        return status(UMLXDeviceIoControl(GetModuleDeviceHandle(), 1, nullptr, 0, out, sizeof out, &returned, nullptr));
      }, "0", {}, kNoAllocation),
      attached("AllocateApmKernelBuffer", [] { return std::to_string(AllocateApmKernelBuffer(64) != 0); }, "0", {}, kNoAllocation),
      attached("BASDriverCmd", [] {
        u8 in[128] = {}, out[128] = {};  // an 84-byte request and reply
        return status(BASDriverCmd(in, out));
      }, "0", {}, kNoAllocation),
      {"PCIOSAttach", Setting::Module, [](Bed& bed) {
         attach_device(bed);
         PCIOSDetach();
       }, [](Bed&) { return yes(PCIOSAttach()); }, "TRUE", {"FALSE"}, {}, [](Bed&) { PCIOSAttach(); }},
      attached("PCIConfigSpaceRead", [] {
        PCIAddress address{0, 4, 0, 0, 0};
        u32 value = 0;
        return status(PCIConfigSpaceRead(&address, &value));
      }, "7", {"-1"}),
      attached("PCIConfigSpaceOpen", [] {
        PCIAddress address{0, 4, 0, 0, 0};
        PCIOpenFunction* opened = nullptr;
        s32 s = PCIConfigSpaceOpen(&address, 0, &opened);
        if (opened != nullptr) PCIConfigSpaceClose(opened);
        return status(s);
      }, "7", {"-1"}),
      attached("PCIConfigSpaceOpenForESXI", [] {
        PCIAddress address{0, 4, 0, 0, 0};
        u32 value = 0;
        return status(PCIConfigSpaceOpenForESXI(&address, &value));
      }, "7", {}, kNoAllocation),
      attached("PCIFindDevice", [] {
        PCIAddress found{};
        return status(PCIFindDevice(0, 0x12298086, 0, &found));
      }, "7", {"7"}),
      attached("PCIFindClassCode", [] {
        PCIAddress found{};
        return status(PCIFindClassCode(0, 0x020000, 0, &found));
      }, "7", {"7"}),
      attached("PCIFindDevByID", [] {
        PCISearchRecord search{0x8086, 0x1229, 0, 0, 0, 0, 0};
        return status(PCIFindDevByID(&search));
      }, "-1", {}, kNoAllocation),
      attached("PCIFindDevByClassCode", [] {
        PCISearchRecord search{0x0200, 0x0000, 0, 0, 0, 0, 0};
        return status(PCIFindDevByClassCode(&search));
      }, "-1", {}, kNoAllocation),
  };
}

}  // namespace ktr::oom
