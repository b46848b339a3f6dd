// Finding the registration file at attach.
#pragma once

namespace ktr {

// Whether path may be the registration file: an absolute path that exists
// and that a root process can trust.
bool usable_registration_path(const char* path);

// Makes the first usable built-in fallback the registration file; leaves
// the path as it is when neither exists.
void use_fallback_registration_path();

// Forgets the registration path and frees its heap copy: for the unload of
// the library, after which nothing may use the path any more.
void release_registration_path();

}  // namespace ktr
