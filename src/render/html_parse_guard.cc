#include "render/html_parse_guard.h"

#include <dlfcn.h>

#include <csetjmp>
#include <cstdlib>

#include "render/html_renderer.h"
#include "render/html_renderer_arena.h"
#include "render/html_renderer_scan.h"

namespace {

// Where a failed assertion on this thread returns to, while a guarded parse
// runs on it.
thread_local std::jmp_buf* t_assertion_exit = nullptr;

using AssertFail = void (*)(const char*, const char*, unsigned int, const char*);

}  // namespace

// glibc's assert() reports through __assert_fail. This definition comes
// first in the program's symbol lookup, so gumbo's assertions reach it: one
// inside a guarded parse goes back to that parse; any other goes on to
// glibc's own, which reports it and aborts.
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file,
                                           unsigned int line, const char* function) noexcept {
  if (std::jmp_buf* exit = t_assertion_exit) {
    t_assertion_exit = nullptr;
    std::longjmp(*exit, 1);
  }
  static const auto glibc_assert_fail =
      reinterpret_cast<AssertFail>(dlsym(RTLD_NEXT, "__assert_fail"));
  if (glibc_assert_fail != nullptr) glibc_assert_fail(assertion, file, line, function);
  std::abort();
}

GumboOutput* parse_guarded(const GumboOptions& options, std::string_view html) {
  std::jmp_buf exit;
  if (setjmp(exit) != 0) return nullptr;  // only gumbo's C frames were left
  t_assertion_exit = &exit;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  t_assertion_exit = nullptr;
  return output;
}

GumboOutput* parse_page_in_arena(std::string_view html, ParseArena& arena) {
  if (html.size() > kMaxHtmlBytes || too_costly_to_parse(html)) return nullptr;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::allocate_for_gumbo;
  options.deallocator = &ParseArena::release_for_gumbo;
  options.userdata = &arena;
  options.max_errors = 0;
  return parse_guarded(options, html);
}
