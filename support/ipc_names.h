// The names of the IPC directory: the directory where mutex and lock files
// live, the key registry inside it, and the registry's lock name.
#pragma once

namespace ktr {

// Sets p_gIPCPathName to "<vardatapath>/.ipc", p_gIPCINIPathFileName to
// "<dir>/.lxsuptIPCini" and p_gIPCINISemLockName to "<registry>Sem", each in
// a heap block of exactly its size, replacing names set before. On a failed
// allocation all three are left NULL and the result is false.
bool ipc_names_set(const char* vardatapath);

// Frees the three names and sets them to NULL.
void ipc_names_clear();

}  // namespace ktr
