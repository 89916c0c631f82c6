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
  # The check must catch a write without the lock and pass the same write
  # with it; otherwise the annotations are not reaching the compiler.
  foreach(probe locked unlocked)
    set(defines -Wthread-safety -Werror)
    if(probe STREQUAL "locked")
      list(APPEND defines -DNOVEL_PROBE_LOCKED)
    endif()
    try_compile(thread_safety_probe_${probe} ${CMAKE_BINARY_DIR}/thread_safety_probe_${probe}
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_safety_probe.cc
      CMAKE_FLAGS -DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}/src
      COMPILE_DEFINITIONS ${defines}
      CXX_STANDARD 20)
    set(built ${thread_safety_probe_${probe}})
    if((probe STREQUAL "locked" AND NOT built) OR (probe STREQUAL "unlocked" AND built))
      message(FATAL_ERROR "-Wthread-safety does not check the lock annotations (${probe} probe)")
    endif()
  endforeach()
endif()
