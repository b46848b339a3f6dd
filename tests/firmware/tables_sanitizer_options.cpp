// Firmware lengths can ask for huge buffers. The library expects the heap to
// refuse them (SMAllocMem returns NULL, as the system heap does); the
// address sanitizer would abort instead unless told to return NULL too.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
