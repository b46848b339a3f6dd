#include "firmware/source_report.h"

#include <atomic>

namespace ktr::fw {

namespace {

// The attach tries at most the BIOS window, two EFI windows, the device file
// and the DMI export; the room is kept a little larger.
constexpr u32 kTrialRoom = 8;

struct SourceReport {
  u32 count;
  SMBIOSSourceTrial trials[kTrialRoom];
};

SourceReport g_report{};
// Read by the table reads on any thread; written only by an attach.
std::atomic<u32> g_source{SMBIOS_SOURCE_NONE};

}  // namespace

void source_report_begin() {
  g_source.store(SMBIOS_SOURCE_NONE, std::memory_order_release);
  g_report = SourceReport{};
}

void source_report_trial(u32 source, const TrialNote& note, u32 address) {
  if (g_report.count < kTrialRoom) {
    g_report.trials[g_report.count] = SMBIOSSourceTrial{source, note.outcome, note.osError, address};
  }
  ++g_report.count;
  if (note.outcome == SMBIOS_TRIAL_USED) g_source.store(source, std::memory_order_release);
}

u32 table_source() { return g_source.load(std::memory_order_acquire); }

}  // namespace ktr::fw

extern "C" {

u32 SMBIOSGetTableSource(SMBIOSSourceTrial* trials, u32* count) {
  namespace fw = ktr::fw;
  if (trials != nullptr && count != nullptr) {
    u32 stored = fw::g_report.count < fw::kTrialRoom ? fw::g_report.count : fw::kTrialRoom;
    if (stored > *count) stored = *count;
    for (u32 i = 0; i < stored; ++i) trials[i] = fw::g_report.trials[i];
    *count = fw::g_report.count;
  }
  return fw::table_source();
}

}  // extern "C"
