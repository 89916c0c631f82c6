/*
 * Generates a deterministic demo book from a seed and a chapter count: its title, its chapter ids
 * and paths, and each chapter's title and text. Ids grow by a fixed stride plus a seeded jitter,
 * and a path maps back to its chapter number only when the jittered id matches exactly. Each
 * chapter's text comes from its own Dice, seeded from the book seed and the chapter number, so any
 * chapter can be rebuilt alone. The title is drawn first, which lets chapter_title and
 * chapter_text agree.
 */
#include "demo_site/book_pages.h"

#include <array>
#include <charconv>

namespace {

// Chapter ids grow with the chapter number but are not consecutive, as on a
// real site; the low bits carry a seeded jitter so the path can be checked.
constexpr uint64_t kFirstChapterId = 52000000;
// The jitter is taken modulo this stride, so ids stay strictly increasing and no two chapters can
// share one.
constexpr uint64_t kIdStride = 16;

// A fixed bit-mixing function of a 64-bit value: the same input always gives the same output,
// which keeps ids, dice and the book title reproducible from the seed.
uint64_t mix(uint64_t value) {
  value += 0x9e3779b97f4a7c15ULL;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

// A small seeded generator for the text of one chapter.
class Dice {
 public:
  explicit Dice(uint64_t seed) : state_(seed) {}
  // Mixes the current counter and then advances it, so the n-th draw depends only on the seed and
  // n.
  uint64_t next() { return mix(state_++); }
  // Reduces a draw modulo limit, giving 0 to limit - 1; limit must be positive.
  int below(int limit) { return static_cast<int>(next() % static_cast<uint64_t>(limit)); }
  template <typename T, size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

constexpr std::array<std::string_view, 12> kSubjects = {
    "林舟", "沈月", "老船夫",     "少年",     "她",   "他",
    "掌柜", "众人", "远处的钟声", "那只白鹭", "阿青", "守夜的老人"};
constexpr std::array<std::string_view, 16> kActions = {
    "站在船头",         "轻轻推开木窗",     "沿着石阶走下去", "望着雾里的灯火",
    "低声说了一句",     "把信折好收进怀里", "沉默了很久",     "忽然笑了起来",
    "从码头那边赶来",   "握紧了手中的桨",   "数着檐下的雨滴", "回头看了一眼",
    "在灯下翻开旧账本", "把茶碗推到一边",   "跟着人群往前走", "停在桥边等了片刻"};
constexpr std::array<std::string_view, 10> kEndings = {"。",
                                                       "，仿佛什么都没有发生过。",
                                                       "，雨声渐渐大了。",
                                                       "！",
                                                       "，心里却想着明天的事。",
                                                       "，远山一片青灰。",
                                                       "？",
                                                       "……",
                                                       "，河面上起了风。",
                                                       "，灯火一盏一盏亮了起来。"};
constexpr std::array<std::string_view, 6> kSpeech = {"“你来得正好。”",         "“再等一等吧。”",
                                                     "“这条路我走过许多次。”", "“船什么时候开？”",
                                                     "“明日一早就走。”",       "“不必多问。”"};
constexpr std::array<std::string_view, 10> kChapterNames = {
    "夜雨归舟", "旧港灯火", "桥边来客", "一封旧信", "雾起",
    "渡口",     "潮声",     "茶楼闲话", "远行",     "灯下"};

std::string id_of_chapter(uint64_t seed, int chapter) {
  // Example: chapter 3 gets 52000000 + 3 × 16 = 52000048 plus a jitter of 0 to 15, so its id lies
  // in 52000048 to 52000063.
  const uint64_t jitter = mix(seed ^ static_cast<uint64_t>(chapter)) % kIdStride;
  return std::to_string(kFirstChapterId + static_cast<uint64_t>(chapter) * kIdStride + jitter);
}

Dice chapter_dice(uint64_t seed, int chapter) {
  // Mixing seed × 1000003 plus the chapter number gives each chapter its own dice stream.
  return Dice(mix(seed * 1000003 + static_cast<uint64_t>(chapter)));
}

// A chapter's title: the first draw of its dice.
std::string title_draw(Dice& dice, int chapter) {
  return "第" + std::to_string(chapter) + "章 " + std::string(dice.pick(kChapterNames));
}

}  // namespace

// A negative count is clamped to 0, and the title is picked from kBookTitles by the mixed seed.
GeneratedBook::GeneratedBook(int chapter_count, uint64_t seed)
    : chapter_count_(chapter_count < 0 ? 0 : chapter_count),
      seed_(seed),
      title_(kBookTitles[mix(seed) % kBookTitles.size()]) {}

std::string GeneratedBook::chapter_path(int chapter) const {
  std::string path = "/chapter/";
  path += kDemoBookId;
  path += '/';
  path += id_of_chapter(seed_, chapter);
  return path;
}

std::string GeneratedBook::chapter_id(int chapter) const { return id_of_chapter(seed_, chapter); }

int GeneratedBook::chapter_from_path(std::string_view path) const {
  const std::string prefix = "/chapter/" + std::string(kDemoBookId) + "/";
  // A path without the book's prefix gives 0, the value used for "no chapter".
  if (!path.starts_with(prefix)) return 0;
  return chapter_from_id(path.substr(prefix.size()));
}

int GeneratedBook::chapter_from_id(std::string_view digits) const {
  uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The digits must parse whole, fit in 64 bits and be at least the first id; trailing characters
  // or a smaller number give 0.
  if (error != std::errc() || end != digits.data() + digits.size() || id < kFirstChapterId) {
    return 0;
  }
  // Example: id 52000050 gives (52000050 − 52000000) / 16 = 3, and that chapter must lie between 1
  // and the chapter count.
  const uint64_t chapter = (id - kFirstChapterId) / kIdStride;
  if (chapter < 1 || chapter > static_cast<uint64_t>(chapter_count_)) return 0;
  const int number = static_cast<int>(chapter);
  // Rebuilding the chapter's id and comparing strings accepts only the exact jittered id; the
  // other 15 ids in that range, or digits with leading zeros, give 0.
  return id_of_chapter(seed_, number) == digits ? number : 0;
}

// The title is the first draw of the chapter's dice, so the catalogue can
// name a chapter without writing its text.
std::string GeneratedBook::cleaned_chapter_lines(int chapter) const {
  const ChapterText text = chapter_text(chapter);
  // The title and each paragraph end in CR LF; each paragraph is indented by the two wide spaces
  // written in the literal.
  std::string lines = text.title + "\r\n";
  for (const std::string& paragraph : text.paragraphs) lines += "　　" + paragraph + "\r\n";
  return lines;
}

std::string GeneratedBook::chapter_title(int chapter) const {
  // Starting a fresh dice for the chapter and making only the first draw gives the same title as
  // chapter_text.
  Dice dice = chapter_dice(seed_, chapter);
  return title_draw(dice, chapter);
}

ChapterText GeneratedBook::chapter_text(int chapter) const {
  Dice dice = chapter_dice(seed_, chapter);
  ChapterText text;
  text.title = title_draw(dice, chapter);
  // 46 to 65 paragraphs of 4 to 9 sentences each. The draws are taken in a fixed order, so adding,
  // removing or reordering one changes every later draw and thus the chapter's text.
  const int paragraph_count = 46 + dice.below(20);
  for (int p = 0; p < paragraph_count; ++p) {
    std::string paragraph;
    const int sentences = 4 + dice.below(6);
    for (int s = 0; s < sentences; ++s) {
      // One sentence in five, on average, is speech; the rest pair a subject, an action and an
      // ending.
      if (dice.below(5) == 0) {
        paragraph += dice.pick(kSubjects);
        paragraph += "说：";
        paragraph += dice.pick(kSpeech);
      } else {
        paragraph += dice.pick(kSubjects);
        paragraph += dice.pick(kActions);
        paragraph += dice.pick(kEndings);
      }
    }
    text.paragraphs.push_back(std::move(paragraph));
  }
  return text;
}
