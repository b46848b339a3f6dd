#include "testkit/devframe_machine.h"

#include <ktrbas/device/module.h>
#include <ktrbas/support/attach.h>
#include <sys/stat.h>

#include "device/module_lifecycle.h"

namespace ktr::testkit {

DevframeMachine::DevframeMachine(bool withFirmware) {
  if (withFirmware) install_firmware();
  vardata = root.file("vardata");
  ini_folder = root.file("ferx");
  ::mkdir(vardata.c_str(), 0755);
  ::mkdir((vardata + "/.ipc").c_str(), 0755);  // where named mutexes keep their files
  ::mkdir(ini_folder.c_str(), 0755);
  provide("/etc/zureg.ini", "path=/etc/suite/zureg.cfg\n");
  provide("/etc/suite/zureg.cfg", "rovazaz.vardatapath=" + vardata + "\nInstrumentation.installpath=" +
                                      root.path() + "\nferx.inipath=" + ini_folder + "\n");
}

DevframeMachine::~DevframeMachine() {
  detach_module();
  // The registration path may be a copy freed by the detach, or belong to
  // this machine's root: later tests start without one.
  p_gZURegPathFileName = nullptr;
}

void DevframeMachine::install_firmware() {
  firmware.smbios(sim::SmbiosTable()
                      .add(sim::bios_information("Quon", "A07"))
                      .add(sim::system_information("Quon", "Quon System Tarnholme"))
                      .end_of_table());
}

bool DevframeMachine::attach_module() { return ktr::module_attach() == TRUE; }

void DevframeMachine::detach_module() {
  while (modAttachCountG > 0) ktr::module_detach();
}

}  // namespace ktr::testkit
