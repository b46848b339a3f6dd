/* The command groups, in the order the overview lists them. */
#include "ktrbasctl.h"

extern const CommandGroup ctl_info_group;
extern const CommandGroup ctl_smbios_group;
extern const CommandGroup ctl_tag_group;
extern const CommandGroup ctl_bios_group;
extern const CommandGroup ctl_pci_group;
extern const CommandGroup ctl_cmos_group;
extern const CommandGroup ctl_log_group;
extern const CommandGroup ctl_ini_group;

/* A new group needs its extern line above and an entry here; the count follows from the array. */
static const CommandGroup* const order[] = {&ctl_info_group, &ctl_smbios_group, &ctl_tag_group, &ctl_bios_group,
                                            &ctl_pci_group,  &ctl_cmos_group,   &ctl_log_group, &ctl_ini_group};

/* With eight groups, index 7 gives the last one and 8 gives NULL, so callers may loop until NULL. */
const CommandGroup* ctl_group(unsigned i) { return i < ctl_group_count ? order[i] : NULL; }
const unsigned ctl_group_count = sizeof order / sizeof order[0];
