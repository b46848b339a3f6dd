// Sweep rows of the firmware tables and the module's own pieces, on the
// simulated server with the module and its device attached: a failed call
// gives its status and leaves the discovered tables and the device as they
// were.
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/device/memport.h>
#include <ktrbas/device/module.h>
#include <ktrbas/device/pci.h>
#include <ktrbas/firmware/bios.h>
#include <ktrbas/firmware/identity.h>
#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/smbios_cmd.h>
#include <ktrbas/firmware/tables.h>
#include <ktrbas/support/memory.h>

#include <array>
#include <cstring>

#include "oom/sweep_row.h"
#include "sim/firmware_image.h"
#include "sim/sim_host.h"
#include "testkit/temp_dir.h"

namespace ktr::oom {
namespace {

// Serves as the prepare step of the fw rows, so that the attach is over before the call under test
// starts. The result is dropped: a device that did not attach shows only in the row's outcome.
void attach_device(Bed&) { IsModuleDeviceAttached(); }

// Closes whatever an earlier open left, attached or half made.
void detach_device(Bed&) {
  // The close comes first and the state is set by hand after it, so that the next run starts as
  // detached whatever the close left in modDeviceStateG.
  KTRBASClose(pMHCDG);
  modDeviceStateG = FERX_STATE_DETACHED;
}

// Three numbers: the module's device state, whether pUHCDG is set, and the machine's open
// descriptors. "2 1 0" is state 2 with a context and no descriptor left open; after KTRBASOpen
// alone it is "0 1 0", a context while the state still reads 0. The last number shows a descriptor
// that a failed path left open.
std::string device_state(Bed& bed) {
  return std::to_string(modDeviceStateG) + " " + std::to_string(pUHCDG != nullptr) + " " +
         std::to_string(bed.machine()->open_descriptors());
}

// A firmware call with the device attached.
Row fw(const char* name, std::function<std::string(Bed&)> call, std::string success,
       std::vector<std::string> failures, bool allocates = true) {
  // device_state goes in the row's state slot here, not in the outcome text, because these calls
  // must leave the device as attach_device set it up. The empty braces mean no undo.
  return Row{name, Setting::Module, attach_device, std::move(call), std::move(success), std::move(failures),
             device_state, {}, allocates};
}

// The same on the full rack server: its MP table, CMOS tags and update driver.
Row rack(const char* name, std::function<std::string(Bed&)> call, std::string success,
         std::vector<std::string> failures, bool allocates = true) {
  Row row = fw(name, std::move(call), std::move(success), std::move(failures), allocates);
  // Only the setting differs from fw; the prepare step and the state check stay the same.
  row.setting = Setting::Rack;
  return row;
}

// The device-file attach on a host without the firmware device file: the
// kernel's DMI export is read, and its table is the one allocation. When
// the export fails the result stays the one of the missing device file.
Row dmi_export_attach() {
  Row row = fw("SMBIOSOSAttach", [](Bed&) {
    u8 entry[64] = {};
    SMBIOSTableInfo smbios{};
    HostInfo host{};
    HostSysInfo sys{};
    RCITableInfo rci{};
    s32 s = SMBIOSOSAttach(entry, &smbios, &host, &sys, &rci, nullptr);
    return status(s) + " " + std::to_string(smbios.numStructs);
  }, "0 3", {"7 0"});  // a failed export leaves the device file's status
  row.prepare = [](Bed& bed) {
    attach_device(bed);
    sim::SmbiosTable table;
    table.add(sim::bios_information("Quon", "5.0.1")).add(sim::system_information("Quon", "Veltmoor")).end_of_table();
    sim::FirmwareImage(*bed.machine()).dmi_export(sim::EntryPoint3::for_table(table, 0).bytes(), table.bytes());
  };
  row.undo = [](Bed& bed) {
    bed.machine()->files().remove(sim::kDmiEntryPointFile);
    bed.machine()->files().remove(sim::kDmiTableFile);
  };
  return row;
}

// A module piece called with the device detached; the outcome carries the
// device's state, and undo detaches it again.
Row piece(const char* name, std::function<std::string(Bed&)> call, std::string success,
          std::vector<std::string> failures, bool allocates = true) {
  // The state slot stays empty because a piece may attach the device, as in "0 | 2 1 0", so before
  // and after need not match. detach_device is both prepare and undo: each run has to make the
  // attach again, and the next row finds nothing left over.
  return Row{name, Setting::Module, detach_device,
             [call](Bed& bed) {
               // The call gets its own statement because the operands of + have no fixed order; in
               // one expression the device state could be read before the call had run.
               std::string out = call(bed);
               return out + " | " + device_state(bed);
             },
             std::move(success), std::move(failures), {}, detach_device, allocates};
}

// A value that is neither TRUE nor FALSE is printed as its number, so it matches no expected
// outcome instead of passing as true.
std::string yes(booln value) { return value == TRUE ? "TRUE" : value == FALSE ? "FALSE" : std::to_string(value); }

// Takes over the path and frees it, so callers pass a freshly returned string and must not use it
// again.
std::string tail_of(char* path) {
  if (path == nullptr) return "NULL";
  std::string text = path;
  SMFreeMem(path);
  // Only the part after the last slash is kept, so the expected text does not depend on the
  // folder: "/a/b/x.ini" gives "text:x.ini". Without a slash, rfind gives npos, npos + 1 wraps to
  // 0 and the whole text stays.
  return "text:" + text.substr(text.rfind('/') + 1);
}

}  // namespace

std::vector<Row> firmware_rows() {
  return {
      // ---- module pieces ------------------------------------------------------
      piece("KTRBASOpen", [](Bed&) { return yes(KTRBASOpen(pMHCDG)); }, "TRUE | 0 1 0", {"TRUE | 0 1 0", "FALSE | 0 0 0"}),
      piece("BASDeviceLoad", [](Bed&) { return yes(BASDeviceLoad(pMHCDG)); }, "TRUE | 0 1 0", {"TRUE | 0 1 0", "FALSE | 0 0 0"}),
      piece("AttachMemIO", [](Bed&) {
        booln ok = AttachMemIO();
        DetachMemIO();
        return yes(ok);
      }, "TRUE | 0 0 0", {"FALSE | 0 0 0"}),
      piece("KMDriverAttach", [](Bed&) {
        FERXDeviceIoControlFN fn = nullptr;
        s32 handle = KMDriverAttach(1, &fn);
        if (handle > 0) KMDriverDetach(handle);
        return std::to_string(handle > 0) + " " + pointer(reinterpret_cast<void*>(fn));
      }, "0 NULL | 0 0 0", {"0 NULL | 0 0 0"}),
      // A record is made only while none is kept: the module's own is set
      // aside for the run and put back after it.
      {"FERXContextDataAlloc", Setting::Module, [](Bed& bed) {
         bed.keep = std::shared_ptr<void>(pMHCDG, [](void*) {});
         pMHCDG = nullptr;
       }, [](Bed&) {
         FERXModuleContextData* record = FERXContextDataAlloc();
         std::string out = pointer(record) + " " + pointer(pMHCDG);
         FERXContextDataFree(record);
         return out;
       }, "ptr ptr", {"NULL NULL"}, {}, [](Bed& bed) {
         pMHCDG = static_cast<FERXModuleContextData*>(bed.keep.get());
       }},
      piece("UFERXObjHeaderAlloc", [](Bed&) {
        void* header = UFERXObjHeaderAlloc(64, UMLXDeviceIoControl, 0, 0);
        std::string out = pointer(header);
        if (header != nullptr) UFERXObjHeaderFree(header);
        return out;
      }, "ptr | 0 0 0", {"NULL | 0 0 0"}),
      piece("UHBASAttach", [](Bed&) {
        UHBASDeviceContext* context = UHBASAttach(pMHCDG, UMLXDeviceIoControl, 0);
        std::string out = pointer(context);
        if (context != nullptr) UHBASDetach();
        return out;
      }, "ptr | 0 0 0", {"NULL | 0 0 0", "ptr | 0 0 0"}),
      {"INIGetINIPathFileName", Setting::Module, {}, [](Bed&) { return tail_of(INIGetINIPathFileName(44, "x.ini")); },
       "text:x.ini", {"NULL"}},
      {"FERXINIAttach", Setting::Module, [](Bed&) { FERXINIDetach(); }, [](Bed&) { return status(FERXINIAttach()); },
       "0", {"272"}, {}, [](Bed&) {
         FERXINIDetach();
         FERXINIAttach();
       }},
      {"GetOSLogPFN", Setting::Module, {}, [](Bed&) { return tail_of(GetOSLogPFN("x.log")); }, "text:x.log", {"NULL"}},
      {"GetOSConfigPFN", Setting::Module, {}, [](Bed&) { return tail_of(GetOSConfigPFN("x.cfg")); }, "text:x.cfg", {"NULL"}},
      {"SMReadPCIDevFile", Setting::Module, [](Bed& bed) {
         testkit::write_file(bed.file("pci.ids"), "V\tf1a7\tTamsin\nD\t4c29\tEthernet\n");
       }, [](Bed& bed) {
         char vendor[64] = "", device[64] = "";
         u32 vendorSize = sizeof vendor, deviceSize = sizeof device;
         s32 s = SMReadPCIDevFile(0xF1A7, 0x4C29, 0, 0, bed.file("pci.ids").c_str(), vendor, &vendorSize, device,
                                  &deviceSize);
         return status(s) + " " + vendor + "/" + device;
       }, "0 Tamsin/Ethernet", {"272 /"}},
      // ---- firmware ---------------------------------------------------------------
      fw("GetBIOSVersion", [](Bed&) {
        char version[128] = "";
        s32 s = GetBIOSVersion(version);
        return status(s) + " " + version;
      }, "0 A07", {"-1 "}),
      fw("FindBIOSSig", [](Bed&) {
        u32 address = 0;
        return status(FindBIOSSig(reinterpret_cast<const u8*>("_SM_"), 4, &address));
      }, "0", {"-1"}),
      fw("SMBIOSUpdImgARevCheck", [](Bed&) { return yes(SMBIOSUpdImgARevCheck(1)); }, "TRUE", {"TRUE"}),
      fw("SMBIOSUpdateBIOSImgSupport", [](Bed&) { return yes(SMBIOSUpdateBIOSImgSupport()); }, "FALSE", {"FALSE"}),
      fw("SMBIOSUpdateBIOSImgEnabled", [](Bed&) { return yes(SMBIOSUpdateBIOSImgEnabled()); }, "FALSE", {"FALSE"}),
      fw("SMBIOSPrepUpdateBIOSImg", [](Bed& bed) {
        testkit::write_file(bed.file("bios.img"), std::string(4096, '\x5a'));
        return status(SMBIOSPrepUpdateBIOSImg(bed.file("bios.img").c_str()));
      }, "7", {"7"}),
      rack("SMBIOSCancelUpdateBIOSImg", [](Bed&) { return status(SMBIOSCancelUpdateBIOSImg()); }, "0", {"7"}),
      fw("SMBIOSVerifyResidentBIOSImg", [](Bed& bed) {
        testkit::write_file(bed.file("bios.img"), std::string(4096, '\x5a'));
        return status(SMBIOSVerifyResidentBIOSImg(bed.file("bios.img").c_str()));
      }, "-1", {"-1"}),
      fw("HostTagControl", [](Bed&) {
        u8 buffer[80] = {};
        return status(HostTagControl(0, buffer));
      }, "-1", {"-1"}),
      // These send stack-held requests: with the device detached, the device
      // attach their request makes first is what allocates.
      piece("SMBIOSGetHostSysInfo", [](Bed&) { return status(SMBIOSGetHostSysInfo()); }, "0 | 2 1 0", {"0 | 2 1 0", "-1 | 0 0 0"}),
      piece("MPSGetTableInfoStruct", [](Bed&) { return status(MPSGetTableInfoStruct()); }, "0 | 2 1 0", {"0 | 2 1 0", "-1 | 0 0 0"}),
      rack("MPSFindBCTEntryByType", [](Bed&) {
        u8 buffer[64] = {};
        u16 size = sizeof buffer;
        return status(MPSFindBCTEntryByType(0, 0, &size, buffer));
      }, "0", {"-1"}),
      fw("MPSFindEXTEntryByType", [](Bed&) {
        u8 buffer[64] = {};
        u16 size = sizeof buffer;
        return status(MPSFindEXTEntryByType(128, 0, &size, buffer));
      }, "-1", {}, kNoAllocation),
      rack("InitCPUNumPosBitmap", [](Bed&) { return status(InitCPUNumPosBitmap()); }, "0", {"0"}),
      fw("SMBIOSVCmd", [](Bed&) {
        u8 buffer[256] = {};
        return status(SMBIOSVCmd(SMBIOS_CMD_TABLE_INFO, buffer, sizeof buffer, sizeof buffer));
      }, "-1", {"-1"}),
      piece("SMBIOSGetTableInfo", [](Bed&) { return status(SMBIOSGetTableInfo()); }, "0 | 2 1 0", {"0 | 2 1 0", "-1 | 0 0 0"}),
      fw("SMBIOSGetStruct", [](Bed&) {
        u8 buffer[256] = {};
        u16 size = sizeof buffer;
        s32 s = SMBIOSGetStruct(&size, buffer, 1, 1, 0, 0);
        return status(s) + " " + std::to_string(size);
      }, "0 55", {"-1 256"}),
      fw("SMBIOSEnumCtx", [](Bed&) {
        SMBIOSStructCtx contexts[16] = {};
        u32 count = 16;
        s32 s = SMBIOSEnumCtx(contexts, &count, 0, 0);
        return status(s) + " " + std::to_string(count);
      }, "0 3", {"-1 0"}),
      {"SMBIOSFindStructByCtx", Setting::Module, [](Bed& bed) {
         attach_device(bed);
         auto contexts = std::make_shared<std::array<SMBIOSStructCtx, 16>>();
         u32 count = 16;
         SMBIOSEnumCtx(contexts->data(), &count, 0, 0);
         bed.keep = contexts;
       }, [](Bed& bed) {
         auto* contexts = static_cast<std::array<SMBIOSStructCtx, 16>*>(bed.keep.get());
         u8 buffer[256] = {};
         u16 size = sizeof buffer;
         s32 s = SMBIOSFindStructByCtx(&(*contexts)[0], &size, buffer);
         return status(s) + " " + std::to_string(size);
       }, "0 34", {"-1 256"}, device_state},
      fw("SMBIOSFindToken", [](Bed&) {
        u8 buffer[64] = {};
        u16 size = sizeof buffer;
        u8* entry = nullptr;
        return status(SMBIOSFindToken(1, &size, buffer, &entry));
      }, "-1", {"-1"}),
      // A structure by type: the command's request buffers come from the heap.
      fw("SMBIOSProcessCommand", [](Bed&) {
        u8 structure[128] = {};
        SMBIOSCmdBlock block{};
        block.command = SMBIOS_CMD_STRUCT_BY_TYPE;
        block.parameters[0] = 1;  // type 1, instance 0
        const u16 size = sizeof structure;
        std::memcpy(&block.parameters[3], &size, sizeof size);
        const u32 address = static_cast<u32>(reinterpret_cast<uintptr_t>(structure));
        std::memcpy(&block.parameters[5], &address, sizeof address);
        s32 s = SMBIOSProcessCommand(&block);
        return status(s) + " " + std::to_string(block.status) + " " + std::to_string(structure[0]);
      }, "0 0 1", {"-1 -1 0"}),
      piece("CMOSCmd", [](Bed&) {
        CMOSRequest request{}, reply{};
        request.function = 0;
        request.indexPort = 0x70;
        request.dataPort = 0x71;
        request.cmosOffset = 0x10;
        s32 s = CMOSCmd(&request, &reply);
        return status(s) + " " + std::to_string(reply.commandStatus);
      }, "0 0 | 2 1 0", {"0 0 | 2 1 0", "-1 0 | 0 0 0"}),
      piece("SMBIOSCMOSCkSum", [](Bed&) {
        SMBIOSCMOSCkSum(0x70, 0x71, 0, 0x10, 0x20, 0x21);
        return std::string("done");
      }, "done | 2 1 0", {"done | 2 1 0"}),
      fw("SMBIOSAttach", [](Bed&) { return status(SMBIOSAttach()); }, "0", {"-1", "0"}),
      dmi_export_attach(),
  };
}

}  // namespace ktr::oom
