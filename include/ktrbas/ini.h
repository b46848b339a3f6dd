/* INI configuration files. */
#ifndef KTRBAS_INI_H
#define KTRBAS_INI_H

#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#endif /* KTRBAS_INI_H */
