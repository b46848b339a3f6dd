// Recognizing the platform kind at attach.
#pragma once

namespace ktr {

// Sets gOSType from the kernel's name: 4 for a "VMkernel" system (any case),
// 5 for a release containing "xen"; otherwise, or when the name cannot be
// read, gOSType keeps its value.
void detect_os_type();

}  // namespace ktr
