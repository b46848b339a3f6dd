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
#include "testkit/smi_calling_interface.h"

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
// Rows marked kNoAllocation allocate only on a host this machine is not (the
// VMkernel's configuration text file).
Row attached(const char* name, std::function<std::string()> call, std::string success,
             std::vector<std::string> failures, bool allocates = true) {
  return Row{name, Setting::Module, attach_device, [call](Bed&) { return call(); }, std::move(success),
             std::move(failures), device_state, {}, allocates};
}

// The same on the full rack server, whose PCI functions and handlers the
// searches and commands find.
Row on_rack(const char* name, std::function<std::string()> call, std::string success,
            std::vector<std::string> failures, bool allocates = true) {
  Row row = attached(name, std::move(call), std::move(success), std::move(failures), allocates);
  row.setting = Setting::Rack;
  return row;
}

// A call on a machine whose firmware answers it (the APM handler, the
// calling-interface firmware); the setting attached what the call needs.
Row answered(const char* name, Setting setting, std::function<std::string()> call, std::string success,
             std::vector<std::string> failures, bool allocates = true) {
  return Row{name, setting, {}, [call](Bed&) { return call(); }, std::move(success), std::move(failures),
             {}, {}, allocates};
}

// A command of class 1, select 2 with one 16-byte buffer argument: the
// request that carries the argument data comes from the heap.
testkit::CallIntfMessage callintf_message() {
  return testkit::CallIntfMessage(1, 2, {testkit::BufferArgument{1, std::vector<u8>(16, 0x11)}});
}

// The call's status, the command's status and its second result register.
std::string callintf_outcome(s32 s, const testkit::CallIntfMessage& message) {
  return status(s) + " " + std::to_string(message.status()) + " " + std::to_string(message.reg(5));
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
      answered("CallIntfProcessCommand", Setting::Smi, [] {
        testkit::CallIntfMessage message = callintf_message();
        s32 s = CallIntfProcessCommand(reinterpret_cast<CallIntfBuffer*>(message.data()), 1, message.size(), 1);
        return callintf_outcome(s, message);
      }, "0 0 66", {"-1 -1 0"}),
      answered("CallIntfCmd", Setting::Smi, [] {
        testkit::CallIntfMessage message = callintf_message();
        s32 s = CallIntfCmd(message.data(), message.data(), 1, message.size(), 1);
        return callintf_outcome(s, message);
      }, "0 0 66", {"-1 -1 0"}),
      {"APMAttach", Setting::Module, [](Bed& bed) {
         attach_device(bed);
         APMDetach();
       }, // This machine has no APM handler, so the attach ends FALSE either way; the
       // sweep shows that it gives back what it made on every path.
       [](Bed&) { return yes(APMAttach(pUHCDG != nullptr ? pUHCDG->hostSysInfo : nullptr)); }, "FALSE", {"FALSE"}, {},
       [](Bed&) { APMAttach(pUHCDG != nullptr ? pUHCDG->hostSysInfo : nullptr); }},
      answered("APMCommand", Setting::Apm, [] {
        u8 buffer[24] = {0x33};
        s32 s = APMCommand(buffer, 20);
        return status(s) + " " + std::to_string(buffer[1]);
      }, "0 0", {"9 0", "-1 0"}),
      answered("APMWriteWDAction", Setting::Apm, [] {
        u8 record[8] = {0, 0, 0x0E, 0};  // disable, arm for 20 seconds, arm with no delay
        return status(APMWriteWDAction(record));
      }, "0", {"9", "-1"}),
      answered("APMHostControl", Setting::Apm, [] {
        u8 record[4] = {0, 0x04, 0, 0};
        return status(APMHostControl(record));
      }, "0", {"9", "-1"}),
      answered("APMInitializeQuery", Setting::Apm, [] {
        u32 caps = 0;
        return status(APMInitializeQuery(&caps));
      }, "0", {"7"}),
      first_call("APMLock", [] {
        void* lock = nullptr;
        s32 s = APMLock(&lock);
        if (s == 0) APMUnLock(&lock);
        return status(s);
      }, "7 | 2 1 0", {"7 | 2 1 0", "7 | 0 0 0"}),
      first_call("APMUnLock", [] {
        void* lock = nullptr;
        s32 s = APMLock(&lock);
        APMUnLock(&lock);
        return status(s);
      }, "7 | 2 1 0", {"7 | 2 1 0", "7 | 0 0 0"}),
      answered("APMMemoryWrite", Setting::Apm, [] {
        u8 buffer[16] = {1, 2, 3};
        return std::to_string(APMMemoryWrite(buffer, sizeof buffer) != 0);
      }, "1", {"0"}),
      answered("APMMemoryRead", Setting::Apm, [] {
        u8 buffer[16] = {};
        return status(APMMemoryRead(buffer, sizeof buffer));
      }, "0", {"-1"}),
      // A calling-interface request through the user-mode request functions.
      answered("UHBASDeviceIoControl", Setting::Smi, [] {
        testkit::CallIntfMessage message = callintf_message();
        u32 returned = 0;
        s32 s = UHBASDeviceIoControl(static_cast<u32>(GetModuleDeviceHandle()), KTRBAS_IOCTL_CALLINTF_BUFFERS, message.data(),
                                     message.size(), message.data(), message.size(), &returned, nullptr);
        return callintf_outcome(s, message);
      }, "1 0 66", {"0 -1 0"}),
      answered("UMLXDeviceIoControl", Setting::Smi, [] {
        testkit::CallIntfMessage message = callintf_message();
        u32 returned = 0;
        s32 s = UMLXDeviceIoControl(static_cast<u32>(GetModuleDeviceHandle()), KTRBAS_IOCTL_CALLINTF_BUFFERS, message.data(),
                                    message.size(), message.data(), message.size(), &returned, nullptr);
        return callintf_outcome(s, message);
      }, "1 0 66", {"0 -1 0"}),
      first_call("AllocateApmKernelBuffer", [] { return std::to_string(AllocateApmKernelBuffer(64) != 0); }, "0 | 2 1 0", {"0 | 2 1 0", "0 | 0 0 0"}),
      first_call("BASDriverCmd", [] {
        u8 in[128] = {}, out[128] = {};  // an 84-byte request and reply
        return status(BASDriverCmd(in, out));
      }, "0 | 2 1 0", {"0 | 2 1 0", "-1 | 0 0 0"}),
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
      on_rack("PCIFindDevice", [] {
        PCIAddress found{};
        s32 s = PCIFindDevice(0xFF, 0x5A2FF2C4, 1, &found);
        return status(s) + " " + std::to_string(found.bus) + ":" + std::to_string(found.device) + "." +
               std::to_string(found.function);
      }, "0 3:0.1", {"-1 0:0.0"}),
      on_rack("PCIFindClassCode", [] {
        PCIAddress found{};
        s32 s = PCIFindClassCode(0xFF, 0x020000, 1, &found);
        return status(s) + " " + std::to_string(found.bus) + ":" + std::to_string(found.device) + "." +
               std::to_string(found.function);
      }, "0 3:0.1", {"-1 0:0.0"}),
      on_rack("PCIFindDevByID", [] {
        PCISearchRecord search{0xF2C4, 0x5A2F, 1, 0, 0, 0, 0};
        s32 s = PCIFindDevByID(&search);
        return status(s) + " " + std::to_string(search.bus) + ":" + std::to_string(search.device) + "." +
               std::to_string(search.function);
      }, "0 3:0.1", {"-1 0:0.0"}),
      on_rack("PCIFindDevByClassCode", [] {
        PCISearchRecord search{0x0200, 0xFFFF, 1, 0, 0, 0, 0};
        s32 s = PCIFindDevByClassCode(&search);
        return status(s) + " " + std::to_string(search.bus) + ":" + std::to_string(search.device) + "." +
               std::to_string(search.function);
      }, "0 3:0.1", {"-1 0:0.0", "0 3:0.1"}),
  };
}

}  // namespace ktr::oom
