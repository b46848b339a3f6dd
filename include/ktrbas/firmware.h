/* Firmware tables and platform identity. */
#ifndef KTRBAS_FIRMWARE_H
#define KTRBAS_FIRMWARE_H

#include <ktrbas/firmware/tables.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/smbios_cmd.h>
#include <ktrbas/firmware/identity.h>
#include <ktrbas/firmware/bios.h>
#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/model.h>
#include <ktrbas/firmware/source.h>

#endif /* KTRBAS_FIRMWARE_H */
