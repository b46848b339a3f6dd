/* A minimal service that links with libktrbas and uses its public headers:
 * it prints the versions of the hardware interface and of the support layer,
 * and the MD5 digest of a text (its first argument, "abc" by default).
 *
 * With pkg-config:
 *   cc -m32 ktrbas_example.c $(pkg-config --cflags --libs ktrbas) -o ktrbas-example
 * (on an amd64 machine, i686-linux-gnu-pkg-config finds the i386 library's file).
 * With CMake: see CMakeLists.txt beside this file. */
#include <stdio.h>
#include <string.h>

#include <ktrbas/ktrbas.h>

int main(int argc, char** argv) {
  const char* text = argc > 1 ? argv[1] : "abc";
  RFC1321Context context;
  unsigned i;

  printf("hardware interface %u.%u.%u\n", (unsigned)KTRBASAPIGetMajorVersion(),
         (unsigned)KTRBASAPIGetMinorVersion(), (unsigned)KTRBASAPIGetRevision());
  printf("support layer %u.%u.%u\n", (unsigned)SUPTGetMajorVersion(), (unsigned)SUPTGetMinorVersion(),
         (unsigned)SUPTGetRevision());

  RFC1321Load(&context);
  RFC1321AddMsg(&context, text, (u32)strlen(text));
  RFC1321ComputeMsgDigest(&context);
  printf("MD5(\"%s\") = ", text);
  for (i = 0; i < RFC1321_DIGEST_SIZE; ++i) printf("%02x", context.digest[i]);
  printf("\n");
  RFC1321UnLoad(&context);
  return 0;
}
