/* OS support layer. */
#ifndef KTRBAS_SUPPORT_H
#define KTRBAS_SUPPORT_H

#include <ktrbas/support/memory.h>
#include <ktrbas/support/version.h>
#include <ktrbas/support/attach.h>
#include <ktrbas/support/sync.h>
#include <ktrbas/support/key_registry.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/filelock.h>
#include <ktrbas/support/thread.h>
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/library.h>
#include <ktrbas/support/library_factory.h>
#include <ktrbas/support/network.h>
#include <ktrbas/support/sysservices.h>
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/utilities.h>

#endif /* KTRBAS_SUPPORT_H */
