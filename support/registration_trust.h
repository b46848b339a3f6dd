// Whether a root process may take the suite's configuration from a file: the
// pointer "/etc/zureg.ini" and the registration file it names decide where a
// root service keeps its named objects, INI files and logs, so another
// account must not be able to write them.
#pragma once

#include <sys/stat.h>

namespace ktr {

// True when the process is not root, or when st (of path) is owned by root
// and writable by neither its group nor others. A refusal is written to the
// system log, the first one of the process only.
bool trusted_configuration(const char* path, const struct stat& st);

// The same for an open descriptor of path; false when it cannot be examined.
bool trusted_configuration_descriptor(const char* path, int fd);

namespace test {

// Lets the next refusal reach the system log again.
void reset_configuration_refusal_log();

}  // namespace test

}  // namespace ktr
