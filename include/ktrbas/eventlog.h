/* Event logs. */
#ifndef KTRBAS_EVENTLOG_H
#define KTRBAS_EVENTLOG_H

#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/eventlog/xmllog.h>
#include <ktrbas/eventlog/textlog.h>

#endif /* KTRBAS_EVENTLOG_H */
