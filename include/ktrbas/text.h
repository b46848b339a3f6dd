/* Text utilities. */
#ifndef KTRBAS_TEXT_H
#define KTRBAS_TEXT_H

#include <ktrbas/text/unicode.h>
#include <ktrbas/text/numbers.h>
#include <ktrbas/text/typevalue.h>
#include <ktrbas/text/xmlbuf.h>
#include <ktrbas/text/format.h>
#include <ktrbas/text/wide_string.h>
#include <ktrbas/text/locale.h>

#endif /* KTRBAS_TEXT_H */
