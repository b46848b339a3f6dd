/* Loads libktrbas.so.9 the way a service does and prints its version and the
 * MD5 digest of a short text, through the exported interface only. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <ktrbas/ktrbas.h>

typedef u32 (*version_fn)(void);
typedef void (*md5_load_fn)(RFC1321Context*);
typedef void (*md5_add_fn)(RFC1321Context*, const void*, u32);
typedef void (*md5_compute_fn)(RFC1321Context*);

static void* need(void* lib, const char* name) {
  void* sym = dlsym(lib, name);
  // NOLINTNEXTLINE(cert-err33-c): nowhere to report a failed message
  if (!sym) fprintf(stderr, "ktrbas-demo: %s is not exported: %s\n", name, dlerror());
  return sym;
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "libktrbas.so.9";
  const char* text = argc > 2 ? argv[2] : "libktrbas";
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    // NOLINTNEXTLINE(cert-err33-c): nowhere to report a failed message
    fprintf(stderr, "ktrbas-demo: cannot load %s: %s\n", path, dlerror());
    return 2;
  }
  version_fn major = (version_fn)need(lib, "SUPTGetMajorVersion");
  version_fn minor = (version_fn)need(lib, "SUPTGetMinorVersion");
  version_fn revision = (version_fn)need(lib, "SUPTGetRevision");
  md5_load_fn md5_load = (md5_load_fn)need(lib, "RFC1321Load");
  md5_add_fn md5_add = (md5_add_fn)need(lib, "RFC1321AddMsg");
  md5_compute_fn md5_compute = (md5_compute_fn)need(lib, "RFC1321ComputeMsgDigest");
  md5_compute_fn md5_unload = (md5_compute_fn)need(lib, "RFC1321UnLoad");
  if (!major || !minor || !revision || !md5_load || !md5_add || !md5_compute || !md5_unload) {
    dlclose(lib);
    return 2;
  }
  printf("libktrbas API version %u.%u.%u\n", (unsigned)major(), (unsigned)minor(), (unsigned)revision());

  RFC1321Context context;
  md5_load(&context);
  md5_add(&context, text, (u32)strlen(text));
  md5_compute(&context);
  printf("MD5(\"%s\") = ", text);
  for (unsigned i = 0; i < RFC1321_DIGEST_SIZE; ++i) printf("%02x", context.digest[i]);
  printf("\n");
  md5_unload(&context);
  dlclose(lib);
  return 0;
}
