# One interface target that carries the project's warning flags; every target links it.
option(NOVEL_THREAD_SAFETY_ANALYSIS
  "Check the lock annotations (GUARDED_BY, REQUIRES, ...) with clang's -Wthread-safety" OFF)

add_library(novel_warnings INTERFACE)
target_compile_options(novel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  $<$<BOOL:${NOVEL_WERROR}>:-Werror>)
if(NOVEL_THREAD_SAFETY_ANALYSIS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "NOVEL_THREAD_SAFETY_ANALYSIS needs clang (CXX=clang++)")
  endif()
  target_compile_options(novel_warnings INTERFACE -Wthread-safety)
endif()
