/*
 * Compiles the user's pattern and, when the engine refuses it, packs the engine's message and
 * error position with the box it came from. describe_pattern_failure_gbk builds the message in
 * UTF-8 and converts it to GBK in one step.
 */
#include "scrape/pattern_failure.h"

#include <utility>

#include "rules/pattern_check.h"
#include "text/conversions.h"

std::optional<PatternFailure> check_pattern(EditBox box, std::string_view pattern) {
  std::optional<PatternError> error = pattern_compile_error(pattern, false);
  if (!error) return std::nullopt;
  PatternFailure failure;
  failure.box = box;
  failure.engine_message = std::move(error->message);
  failure.position = error->position;
  return failure;
}

std::string describe_pattern_failure_gbk(const PatternFailure& failure) {
  const std::string box =
      failure.box == EditBox::kFilterPattern ? "过滤章节表达式" : "正则表达式匹配章节";
  // A failure that is not invalid is a pattern that compiled but found no chapter address, so it
  // reports the number of matched links instead of an engine error.
  if (!failure.invalid) {
    return utf8_to_ansi(box + "在已匹配的" + std::to_string(failure.matched_links) +
                        "条链接中找不到章节地址。");
  }
  return utf8_to_ansi(box + "有误：" + failure.engine_message + "（第" +
                      std::to_string(failure.position) + "个字符）");
}
