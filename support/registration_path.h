// Finding the registration file at attach.
#pragma once

namespace ktr {

// Whether a fixed system path exists, asked through the Host.
bool host_path_exists(const char* path);

// Makes the first existing built-in fallback the registration file; leaves
// the path as it is when neither exists.
void use_fallback_registration_path();

// Forgets the registration path and frees its heap copy: for the unload of
// the library, after which nothing may use the path any more.
void release_registration_path();

}  // namespace ktr
