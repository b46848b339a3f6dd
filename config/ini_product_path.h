// The path of a product's INI file: its install path of type 64, "/ini/" and the file name.
#pragma once

#include <ktrbas/types.h>

namespace ktr::ini {

inline constexpr u32 kProductPathSize = 256;

// Builds the path into out (kProductPathSize bytes). 0, 2 without a file
// name, -1 when the product has no such install path, 16 when the path would
// be too long.
s32 product_ini_path(s32 productID, const char* fileName, char* out);

}  // namespace ktr::ini
