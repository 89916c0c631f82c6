// Conversions that turn what a novel site sends into the program's GBK text.
//
// Every fetched page is converted once with utf8_to_ansi; each chapter then
// goes through the renderer (render/page_text.h), two marker cuts
// (text/markers.h) and strip_blank_lines. ansi_to_utf8 gives the engines that want Unicode (the
// regular-expression engine, the HTML renderer) their input. Both
// conversions answer from tables filled once, on first use, from the
// platform.s converters (text/code_page.h), and give the same text.
//
// All functions keep no state between calls and are safe to call from any
// thread.
#ifndef NOVEL_TEXT_CONVERSIONS_H_
#define NOVEL_TEXT_CONVERSIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// GBK text of UTF-8 bytes, up to their first zero byte. Malformed sequences
// and characters that GBK cannot hold become "?" (a no-break space becomes a
// space); nothing is dropped and the text is never cut short.
std::string utf8_to_ansi(std::string_view text);

// UTF-8 of GBK text, up to its first zero byte. A byte sequence that is no GBK
// character becomes U+FFFD; each GBK character gives exactly one UTF-8 one.
std::string ansi_to_utf8(std::string_view text);

// Width of the well-formed UTF-8 character that starts `text` (no overlong
// form, no surrogate, nothing past U+10FFFF), with its code point in
// `*code`; 0 when `text` starts with no such character.
size_t utf8_character_at(std::string_view text, uint32_t* code);

// True when UTF-8 `text`, up to its first zero byte, comes back unchanged
// from utf8_to_ansi and ansi_to_utf8: GBK holds each of its characters and
// it has no malformed byte.
bool gbk_holds_all(std::string_view text);

// ansi_to_utf8(utf8_to_ansi(`text`)) in one pass: each character as it
// comes back from GBK, keeping its width or shrinking to one byte.
std::string round_trip_utf8(std::string_view text);

// Drops one leading and one trailing CR LF from `text` itself, then returns it
// with every line feed, white space and carriage return run ("\n\s*\r")
// removed: a run of blank or white-space-only lines between two lines shrinks
// to one CR LF. Line breaks other than CR LF are left alone.
std::string strip_blank_lines(std::string& text);

// `text` without the matches of "\n\s*\r", found left to right as a regular
// expression finds them: a line feed, then the white space after it up to the
// last carriage return in it. \s is ASCII white space and, when
// `utf8_no_break_space`, also the UTF-8 no-break space, which GBK text holds
// as a space. No GBK second byte and no UTF-8 byte of a longer character is
// white space, so a byte scan sees what a scan by characters would.
std::string remove_blank_line_runs(std::string_view text, bool utf8_no_break_space = false);

#endif  // NOVEL_TEXT_CONVERSIONS_H_
