/*
 * Checks text-run folding. fold_text_runs swaps runs of page text, and some attribute values, for
 * placeholders in FoldedPage::markup, keeps the runs in order in FoldedPage::runs, and returns
 * whether it folded anything; unfold_text_runs puts them back. The rule under test is that
 * render_html_text gives the same text with TextRunFolding::kOn as with kOff, over pages built
 * around tokenizer and tree-builder corner cases and over sample pages on disk. A StyleSheetReads
 * passed to the fold names the attributes a page's sheets read, and those survive unchanged.
 */
#include "render/html_renderer_fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "render/html_renderer.h"
#include "render/html_renderer_attributes.h"
#include "test_util.h"

namespace {

using namespace std::string_literals;

// One page for the fold test; folds is checked against fold_text_runs' result, and content, when
// not empty, is passed as the content selector to both renders.
struct Case {
  const char* name;
  std::string html;
  bool folds;                  // whether anything is folded at all
  std::string_view content{};  // the content selector, if any
};

// Pages whose text runs meet every rule of the tree builder and tokenizer
// that could tell a run from its placeholder. Each must render exactly as
// it does unfolded.
const Case kCases[] = {
    {"paragraphs", "<p>　　第一段的文字。</p><p>　　第二段的文字！</p>", true},
    {"references around runs", "&nbsp;&nbsp;正文开始&amp;继续 &notit; &#x4E2D;文字 &copy2026 end",
     true},
    {"references beyond unicode", "前面的文字&#xFFFFFFFF%后面文字 &#4294967295 后面的文字", true},
    {"text before html and in head",
     "前言的文字 <html><head> 头里的字 <title>题目</title></head>正文文字", true},
    {"foster parented table text",
     "<table><tr><td>格子里的字</td></tr>表格外的字 stray</table>后面的文字", true},
    {"column group text",
     "<table><colgroup>列组里的文字</colgroup><tr><td>cell text</td></tr></table>", true},
    {"whitespace-only table text", "<table>  \n  <tr><td>cell text here</td></tr></table>", true},
    {"pre keeps its first line feed rule",
     "<pre>\n第一行的文字\n  第二行  文字 </pre><pre>无换行开头</pre>", true},
    {"script escapes",
     "前面的文字<script><!-- var a = 'abc--'; <script>x</script> --></script>看得见的文字", true},
    {"script with tags and quotes", "<script>if (a<b) s = \"x>y\";</script>之后的正文文字", true},
    {"comment bangs", "<<!--!>文字一!--!>文字二<!----!>文字三<!---!>文字四-->文字五", true},
    {"comments, abrupt and bogus",
     "<!-->看得见一<!--->看得见二<!-- 藏起来的 -->看得见三<?php x ?>看得见四", true},
    {"cdata inside and outside svg",
     "前面的文字<svg><![CDATA[藏起来的文字]] "
     "]]><text>svg文字</text></svg><![CDATA[bogus]]>正文文字",
     true},
    {"raw and rcdata elements",
     "<xmp>原样 <b>文字</b> 这里</xmp><textarea>输入框 &amp; 文字</textarea>后文", true},
    {"plaintext runs to the end", "<p>前面的文字<plaintext>之后 <p>全是 &amp; 文字", true},
    {"select and options", "<select><option>选项一文字</option>游离的文字<option>选项二</select>",
     true},
    {"formatting elements reopened", "<b>粗体的文字<i>粗斜体文字</b>斜体的文字</i>普通文字", true},
    {"hidden and invisible",
     "<div hidden>藏起来的文字</div><p style='DISPLAY: none'>也藏</p>看得见的", true},
    {"quoted attribute holds markup",
     "<div title='a>b'>里面的文字</div><p =\">\"x>奇怪的标签文字</p>", true},
    {"quote inside a tag name", "<p=\"名字 a=\"在引号里>的文字\">后面的文字", true},
    {"cdata outside foreign content", "<![CDATA[><h\fy=']]>le='s>]正文文字", true},
    {"script spanning a quote", "<script>a=\"<b c='</script><p title='x>文字内容'>正文文字", true},
    {"raw-text tags ignored in a select",
     "前面的文字<select><style>文字甲<b>文字乙</style>文字丙</select>文字丁", true},
    {"script and style in odd places",
     "<table><style>td{x:1}</style><tr><script type=x>var a=1;</script><td>格子</td></tr></table>"
     "<noscript><style>p{}</style></noscript><head><style>b{}</STYLE\t "
     ">正文文字</html><script>y</script>"
     "<style>a</stylex></style >后文文字<script>s</script/x=1>结尾文字",
     true},
    {"noscript holds markup", "<noscript><b>文字甲</b>&amp;</noscript>文字乙", true},
    {"end tags with attributes", "<p>文字一</p title=\">\">文字二 </ 文字三> 文字四", true},
    {"stray less-than signs", "a < b 的文字 <3 爱心文字 <- 箭头文字", true},
    {"runs ending in dashes and brackets", "<p>文字-- 文字]] 更多的-</p>文字--]]>", true},
    {"invalid utf-8 and controls",
     "文字一\xE4\xBD文字二\x01文字三\x80文字四\xC0\xAF文字五\r\n文字六\x7F文字七", true},
    {"nul bytes", "文字一\0文字二<p>\0\0段落文字</p>"s, true},
    {"noncharacters and byte-order mark",
     "\xEF\xBB\xBF开头的文字 \xEF\xBF\xBE中间文字 \xEF\xB7\x90 结尾文字 \xC2\x85 文字", true},
    {"four-byte characters", "表情\xF0\x9F\x98\x80文字 \xF2\x80\x80\x80 文字", true},
    {"attribute values",
     "<p class=\"段落类名\" id=para-1 data-x='值 > 值'>文字</p><img src=/cover/1.jpg alt=>", true},
    {"attribute values the tree builder reads",
     "<table><input type=hidden title=\"标题文字\"><tr><td>格子</td></tr></table>"
     "<isindex prompt=\"提示的文字\" title=\"标题文字\" action=\"/search/1\">",
     true},
    {"formatting elements with equal values",
     "<p><b hidden class=\"a b c d\">甲<b hidden class='a b c d'>乙<b hidden "
     "class=a&#32;b&#32;c&#32;d>丙"
     "<b hidden class=\"a b c d\">丁</p>文字<a href=\"/chapter/1\">链接</a><a "
     "href=\"/chapter/1\">链接</a>",
     true},
    {"attributes dropped from other elements",
     "<div/title=\"a\"class=x id='y'/>文字甲</div><img "
     "src=\"&amp;\"alt=b/><p\ttitle=\"a>b\">文字乙</p>",
     true},
    {"attribute after a repeated one without a value",
     "<t a a class=b hidden>文字甲</t><t a=1 a class=b hidden>文字乙</t><t\n\x07\n\x07\nclass=b "
     "hidden>>"
     "<t class=b CLASS hidden>文字丙</t><t title=标题文字 a\0 \xEF\xBF\xBD title>文字丁</t>"s,
     true},
    {"attribute followed by '='", "<g s alt=\"\"=\">文字甲<g s alt=x =y>文字乙<p>文字丙</p>", true},
    {"style sheets reading attributes the fold would drop",
     "<style>.ad,[data-x],a[href$='.pdf' i],[title~=x]{display:none}</style><p "
     "class=ad>广告文字</p>"
     "<p data-x=1>文字甲</p><a href=/A.PDF>链接文字</a><b title='x y'>粗体文字</b>正文文字",
     true},
    {"style sheet after what it hides",
     "<p class=ad>广告文字</p>正文文字<style>.ad{display:none}</style>", true},
    {"style sheet beyond the scan's reach",
     "<p class=ad>广告文字</p><svg></svg>正文文字<style>.ad{display:none}</style>", true},
    {"style sheet the tokenizer changes as it reads it",
     "<style>.ad,a[h\x05x]{display:none}</style>\r\n<style>.b{display:none}\r\n</style><p "
     "class=ad>广告文字</p>"
     "<p class=b>文字甲</p>正文文字",
     true},
    {"references to the placeholders' plane", "文字内容&#xF0000;文字内容 &#983041; 更多的文字",
     false},
    {"frameset pages are not folded", "<frameset>框架 文字 在此<frame></frameset>", false},
    {"pages holding placeholders are not folded", "文字\xF3\xB0\x80\x81文字内容在这里", false},
    {"runs too short to fold", "<p>短</p><p>ab</p>", false},
    {"content selector reading attributes the fold would drop",
     "<div title=目录>目录的文字</div><div data-part=正文 title=章节>正文的文字</div>", true,
     "div[title=章节], [data-part]"},
};

// Each case is rendered twice with the same content selector, so any difference comes from folding
// alone.
TEST(TextRunFolding, RendersAsUnfolded) {
  for (const Case& c : kCases) {
    // Declared inside the loop, so each case folds into an empty FoldedPage.
    FoldedPage folded;
    EXPECT_EQ(fold_text_runs(c.html, folded), c.folds) << c.name;
    bool found = false;
    const std::string folded_text =
        render_html_text(c.html, TextRunFolding::kOn, {c.content, &found});
    EXPECT_EQ(folded_text, render_html_text(c.html, TextRunFolding::kOff, {c.content})) << c.name;
    // found is wired only to the folded render; it must end true exactly when a selector was
    // given, so an empty selector reports nothing found.
    EXPECT_EQ(found, !c.content.empty()) << c.name;
  }
}

// The sample pages render the same both ways, and most of their text goes
// into runs.
TEST(TextRunFolding, SamplePagesRenderAsUnfolded) {
  const std::filesystem::path cases = NOVEL_HTML_CASES_DIR;
  size_t pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cases)) {
    if (entry.path().extension() != ".html") continue;
    const std::string page = read_file(entry.path());
    EXPECT_EQ(render_html_text(page, TextRunFolding::kOn),
              render_html_text(page, TextRunFolding::kOff))
        << entry.path().filename();
    ++pages;
  }
  // Fails when the directory holds no .html file, so an empty or moved directory cannot pass by
  // running nothing.
  EXPECT_GT(pages, 0u);
}

TEST(TextRunFolding, RunsGoBackInPlace) {
  // The spaces inside the paragraph stay in the markup, not in the run, and the entity between the
  // elements is not folded, as the two expected runs show.
  const std::string html = "<p>  第一段文字 </p>&amp;<b>第二段文字</b>";
  FoldedPage folded;
  ASSERT_TRUE(fold_text_runs(html, folded));
  ASSERT_EQ(folded.runs.size(), 2u);
  EXPECT_EQ(folded.runs[0], "第一段文字");
  EXPECT_EQ(folded.runs[1], "第二段文字");
  EXPECT_TRUE(has_folded_run(folded.markup));
  std::string unfolded;
  unfold_text_runs(folded.markup, folded.runs, unfolded);
  // Unfolding must give back the input byte for byte, spaces and entity included.
  EXPECT_EQ(unfolded, html);
}

TEST(TextRunFolding, ScriptContentIsLeftOutAndStyleContentIsOneRun) {
  FoldedPage folded;
  // The script end tag is written SCRIPT, so the script's end is found regardless of case and the
  // tag is kept as written.
  ASSERT_TRUE(fold_text_runs("<style>p{a:b}</style><script>if(a<b)c();</SCRIPT>", folded));
  // Style content becomes a single placeholder, while script content is removed outright, leaving
  // the end tag as the page had it.
  EXPECT_EQ(folded.markup, "<style>\xF3\xB0\x80\x80</style><script></SCRIPT>");
  ASSERT_EQ(folded.runs.size(), 1u);
  EXPECT_EQ(folded.runs[0], "p{a:b}");
}

// Reads the attribute names listed in a sheet's text, one per line.
class ListedReads : public StyleSheetReads {
 public:
  // Keeps a copy of each sheet's text, since the view passed in need not outlive the call.
  void add_style_sheet(std::string_view text) override { sheets_.emplace_back(text); }
  // A name counts only when it stands on a line of its own, bracketed by newlines, so "class"
  // inside "classes" would not; the test sheet below starts and ends with a newline so its first
  // and last names match.
  bool reads_attribute(std::string_view name) const override {
    for (const std::string& sheet : sheets_) {
      if (sheet.find("\n" + std::string(name) + "\n") != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> sheets_;
};

// The attributes the renderer reads, and those a page's style sheets read,
// reach the parse as the page has them, wherever the sheet stands; the
// others still go.
TEST(TextRunFolding, KeepsTheAttributesThatAreRead) {
  // For every attribute the renderer reads, the value must stay verbatim and title must go; the
  // expected prefix shows the dropped attribute leaves its leading space behind.
  for (const std::string_view name : kRendererAttributes) {
    const std::string tag = "<div " + std::string(name) + "=\"some value\" title=\"标题文字\">";
    FoldedPage folded;
    ASSERT_TRUE(fold_text_runs(tag + "正文的文字</div>", folded)) << name;
    EXPECT_TRUE(folded.markup.starts_with("<div " + std::string(name) + "=\"some value\" >"))
        << folded.markup;
  }
  const std::string sheet = "<style>\nclass\ndata-x\n</style>";
  const std::string body =
      "<div class=\"a b\" id=c data-x=1>正文的文字</div><b class=\"long value\">粗体</b>";
  for (const std::string& page : {sheet + body, body + sheet, body + "<svg></svg>" + sheet}) {
    ListedReads reads;
    FoldedPage folded;
    ASSERT_TRUE(fold_text_runs(page, folded, &reads)) << page;
    EXPECT_NE(folded.markup.find("class=\"a b\""), std::string::npos) << folded.markup;
    EXPECT_NE(folded.markup.find("data-x=1"), std::string::npos) << folded.markup;
    // The bold element's class must stay whole too: the reads name attributes, not elements, so
    // every class on the page is kept.
    EXPECT_NE(folded.markup.find("class=\"long value\""), std::string::npos) << folded.markup;
    EXPECT_EQ(render_html_text(page, TextRunFolding::kOn),
              render_html_text(page, TextRunFolding::kOff));
  }
  // id is read neither by the renderer nor by the listed sheet, so even with a ListedReads it is
  // dropped from the markup.
  ListedReads reads;
  FoldedPage folded;
  ASSERT_TRUE(fold_text_runs(sheet + body, folded, &reads));
  EXPECT_EQ(folded.markup.find("id=c"), std::string::npos) << folded.markup;
}

// Attribute values fold like runs; on formatting elements, which the tree
// builder compares with each other, equal values share one placeholder, and
// none folds when one of them might read the same only once decoded. Other
// elements lose such attributes altogether.
TEST(TextRunFolding, AttributeValuesFoldConsistently) {
  FoldedPage folded;
  ASSERT_TRUE(
      fold_text_runs("<a href=\"/chapter/1\">甲</a><a href='/chapter/1'>乙</a>"
                     "<div title=\"标题文字\" hidden></div><img src=x.jpg alt=''>",
                     folded));
  // Both anchors' hrefs, one double-quoted and one single-quoted, fold to one shared run, so the
  // value appears once in runs and never in the markup.
  EXPECT_EQ(std::count(folded.runs.begin(), folded.runs.end(), "/chapter/1"), 1);
  EXPECT_EQ(folded.markup.find("/chapter/1"), std::string::npos);
  // The title on the div and both src and alt on the img are removed rather than folded, leaving
  // only the spaces that separated them.
  EXPECT_TRUE(folded.markup.ends_with("<div  hidden></div><img  >")) << folded.markup;

  // The second href reads the same as the first only once &#47; is decoded, so neither folds and
  // both stay as written. folded is reused here, and the empty runs show that the earlier call's
  // runs are not kept.
  ASSERT_TRUE(
      fold_text_runs("<a href=\"/chapter/1\">甲</a><a href=\"&#47;chapter/1\">乙</a>"
                     "<div title=\"标题文字\"></div>",
                     folded));
  EXPECT_TRUE(folded.runs.empty());
  EXPECT_TRUE(folded.markup.starts_with("<a href=\"/chapter/1\">")) << folded.markup;
}

}  // namespace
