// The check Match and Collect make of the user's pattern before they fetch
// anything, and the text the window shows when a pattern cannot be used.
// Pure functions; safe from any thread.
#ifndef NOVEL_SCRAPE_PATTERN_FAILURE_H_
#define NOVEL_SCRAPE_PATTERN_FAILURE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scrape/window_controls.h"

// The failure of GBK `pattern`, typed in `box`, when the engine refuses it
// (letter case ignored, as Match and Collect run it); nullopt for a valid
// pattern.
std::optional<PatternFailure> check_pattern(EditBox box, std::string_view pattern);

// The message box text for `failure`, as GBK: the box's name and the engine's
// reason with the character where it gave up, or, for a filter pattern that
// found nothing, that no chapter address is in the matched links.
std::string describe_pattern_failure_gbk(const PatternFailure& failure);

#endif  // NOVEL_SCRAPE_PATTERN_FAILURE_H_
