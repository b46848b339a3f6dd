/* The whole exported interface of libktrbas. */
#ifndef KTRBAS_KTRBAS_H
#define KTRBAS_KTRBAS_H

#include <ktrbas/types.h>
#include <ktrbas/tree.h>
#include <ktrbas/digest.h>
#include <ktrbas/text.h>
#include <ktrbas/support.h>
#include <ktrbas/ini.h>
#include <ktrbas/eventlog.h>
#include <ktrbas/device.h>
#include <ktrbas/firmware.h>

#endif /* KTRBAS_KTRBAS_H */
