// Which source the attach took the SMBIOS table from, and what each source
// it tried gave: kept for callers and the admin tool, and read by the table
// reads to serve the kernel's DMI export from its own file.
#pragma once

#include <ktrbas/firmware/source.h>

namespace ktr::fw {

// What one source gave, before it is recorded.
struct TrialNote {
  u32 outcome = SMBIOS_TRIAL_NO_ENTRY_POINT;
  s32 osError = 0;
};

// Starts the record of an attach: no source, no trials.
void source_report_begin();
// Adds a trial; a source whose outcome is SMBIOS_TRIAL_USED becomes the one
// in use.
void source_report_trial(u32 source, const TrialNote& note, u32 address = 0);
// The source of the table in use.
u32 table_source();

}  // namespace ktr::fw
