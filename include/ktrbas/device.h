/* Hardware access entry points and device requests. */
#ifndef KTRBAS_DEVICE_H
#define KTRBAS_DEVICE_H

#include <ktrbas/device/module.h>
#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/linux_backend.h>
#include <ktrbas/device/memport.h>
#include <ktrbas/device/pci.h>
#include <ktrbas/device/apm.h>
#include <ktrbas/device/callintf.h>
#include <ktrbas/device/basdriver.h>

#endif /* KTRBAS_DEVICE_H */
