// The names of the event categories, shared with the system log.
#include <ktrbas/eventlog/logfiles.h>

#include "support/event_category_name.h"

extern "C" {

const astring* GetCategoryUTF8StrFromCatID(u16 category) { return ktr::event_category_name(category); }

}  // extern "C"
