#include "render/html_parse_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "render/html_renderer.h"

// Declared here because <cassert> leaves it out when NDEBUG is defined.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept;

namespace {

// gumbo's tree builder asserts on this (found by fuzzing): the page is
// refused, and the program and later pages carry on.
constexpr const char* kAssertingPage =
    "<svg><tr><title><select><select><td><tR><p><select><td></body>";

TEST(ParseGuard, PageTrippingAnAssertionRendersEmpty) {
  EXPECT_EQ(render_html_text(kAssertingPage), "");
  EXPECT_EQ(render_html_text("<p>after it</p>"), "after it");
  std::string on_other_thread;
  std::thread([&] {
    on_other_thread = render_html_text(kAssertingPage) + render_html_text("<b>still</b>");
  }).join();
  EXPECT_EQ(on_other_thread, "still");
}

TEST(ParseGuardDeathTest, AssertionsOutsideAParseStillAbort) {
  EXPECT_DEATH(__assert_fail("checked", "here.cc", 7, "test"), "Assertion `checked' failed");
}

}  // namespace
