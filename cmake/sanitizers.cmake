if(KTRBAS_SANITIZE)
  set(KTRBAS_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # The library is built without RTTI, so the vptr check cannot know its dynamic types.
  list(APPEND KTRBAS_SANITIZER_FLAGS -fno-sanitize=vptr)
  add_compile_options(${KTRBAS_SANITIZER_FLAGS})
  add_link_options(${KTRBAS_SANITIZER_FLAGS})
  # Line tables only: the reports' stack traces name functions, files and
  # lines all the same, the code is the same, and the build of every test
  # executable with the sanitizers takes about a third less time.
  add_compile_options(-g1)
endif()
