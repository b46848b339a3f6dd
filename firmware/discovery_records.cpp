#include "firmware/discovery_records.h"

#include <atomic>

namespace ktr::fw {

namespace {

DiscoveryRecords g_records{};
// Read by the table reads on any thread; written only by an attach.
std::atomic<s32> gSMBIOSAccessMode{SMBIOS_ACCESS_NONE};

}  // namespace

DiscoveryRecords& discovery_records() { return g_records; }

s32 smbios_access_mode() { return gSMBIOSAccessMode.load(std::memory_order_acquire); }

void set_smbios_access_mode(s32 mode) { gSMBIOSAccessMode.store(mode, std::memory_order_release); }

}  // namespace ktr::fw
