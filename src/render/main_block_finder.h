// Finds the chapter text of a page that no rule describes: the element that
// holds the most sentence text (CJK characters and CJK punctuation) and the
// fewest link characters. Text counts for the nearest element around it that
// is not a paragraph or an inline element, so a block of <p>s or of text and
// <br>s counts as one; text inside links counts against its block. A page
// whose best block holds too little sentence text (an error page, a login
// wall, text drawn by scripts) has no chapter text.
//
// Used by the chapter job when no rule or built-in marker picks the content;
// the selector goes to the renderer's content choice and into a suggested
// rule. Pure function; safe from any thread.
#ifndef NOVEL_RENDER_MAIN_BLOCK_FINDER_H_
#define NOVEL_RENDER_MAIN_BLOCK_FINDER_H_

#include <cstddef>
#include <string>
#include <string_view>

// Below this many characters of sentence text a page has no chapter text.
constexpr size_t kMinChapterSentenceChars = 80;

struct FoundMainBlock {
  // A selector whose first element is the block ("#content",
  // "div.read-content", "body > div:nth-of-type(3)"); empty when there is no
  // chapter text.
  std::string selector;
  // "main block #content: 2345 characters of sentence text", or
  // "no chapter text found on the page".
  std::string description;
  // Sentence characters less link characters, of the block and of the best
  // other block.
  size_t weight = 0;
  size_t runner_up_weight = 0;
  // The runner-up is nearly as heavy: the choice is a guess to be checked.
  bool doubtful = false;
};

// The main block of the UTF-8 HTML chapter page `html`.
FoundMainBlock find_main_block(std::string_view html);

#endif  // NOVEL_RENDER_MAIN_BLOCK_FINDER_H_
