# Builds the whole tree with the sanitizers named in NOVEL_SANITIZE.
if(NOVEL_SANITIZE)
  add_compile_options(-fsanitize=${NOVEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${NOVEL_SANITIZE})
  # clang's vptr check probes memory through a pipe: in a test that uses up
  # every file descriptor on purpose it reports every virtual call as bad.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOVEL_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=vptr)
    add_link_options(-fno-sanitize=vptr)
  endif()
endif()
