/*
 * Turns a PageShape into the site's paths and links, and parses paths back. SiteAddresses holds
 * the book, the shape and the clamped page counts. It builds every path from chapter_folder,
 * chapter_name and catalogue_path, and page_at reads a request path back into a SitePage by the
 * same rules. catalogue_chapters and paragraphs_on share chapters and paragraphs out over pages
 * with one integer formula.
 */
#include "demo_site/site_addresses.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr int kMaxChapterPages = 40;

// The number after "_" in a page's name: 2 .. `last`, written without
// leading zeros; 0 for anything else.
int page_number(std::string_view digits, int last) {
  int page = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
  // Rejects trailing text, a value outside 2..last, a sign or leading zeros. For example, "02"
  // parses as 2 but prints as "2", so it gives 0.
  if (error != std::errc() || end != digits.data() + digits.size() || page < 2 || page > last ||
      std::to_string(page) != digits) {
    return 0;
  }
  return page;
}

}  // namespace

SiteAddresses::SiteAddresses(const GeneratedBook& book, const PageShape& shape)
    : book_(book),
      shape_(shape),
      chapter_pages_(std::clamp(shape.chapter_pages, 1, kMaxChapterPages)),
      catalogue_pages_(std::clamp(shape.toc_pages, 1, std::max(1, book.chapter_count()))) {}

SitePage SiteAddresses::page_at(std::string_view path) const {
  // Only with book_page does this path answer as a book page; catalogue_path then moves the
  // catalogue to /catalog/.
  if (shape_.book_page && path == book_page_path()) return {SitePage::kBookPage, 0, 1};
  const std::string catalogue = catalogue_path(1);
  if (path == catalogue) return {SitePage::kCatalogue, 0, 1};
  // A catalogue path with a bad page suffix returns the default SitePage instead of falling
  // through to chapter parsing.
  if (path.starts_with(catalogue + "_")) {
    const int page = page_number(path.substr(catalogue.size() + 1), catalogue_pages_);
    return page == 0 ? SitePage{} : SitePage{SitePage::kCatalogue, 0, page};
  }
  const std::string folder = chapter_folder();
  if (!path.starts_with(folder)) return {};
  std::string_view name = path.substr(folder.size());
  if (html_names()) {
    if (!name.ends_with(".html")) return {};
    name.remove_suffix(5);
  }
  // The id is the text before the first underscore. With no underscore, substr(0, npos) takes the
  // whole name and the page stays 1. Suffixes are checked against chapter_pages_, so ID_2 is
  // unknown on a one-part site, and an id chapter_from_id maps to 0 is unknown too.
  const size_t underscore = name.find('_');
  int page = 1;
  if (underscore != std::string_view::npos) {
    page = page_number(name.substr(underscore + 1), chapter_pages_);
    if (page == 0) return {};
  }
  const int chapter = book_.chapter_from_id(name.substr(0, underscore));
  return chapter == 0 ? SitePage{} : SitePage{SitePage::kChapter, chapter, page};
}

std::string SiteAddresses::book_page_path() const { return std::string(kCataloguePath); }

std::string SiteAddresses::catalogue_path(int page) const {
  std::string path =
      shape_.book_page ? "/catalog/" + std::string(kDemoBookId) : std::string(kCataloguePath);
  if (page > 1) path += "_" + std::to_string(page);
  return path;
}

// The chapters are shared out evenly, so no page is empty.
std::pair<int, int> SiteAddresses::catalogue_chapters(int page) const {
  // The product (p-1)*count is taken in 64 bits. For example, 10 chapters over 4 pages start at 1,
  // 3, 6 and 8, with end 11, so the pages hold 2, 3, 2 and 3 chapters.
  const int64_t count = book_.chapter_count();
  const auto start = [&](int64_t p) {
    return static_cast<int>((p - 1) * count / catalogue_pages_) + 1;
  };
  return {start(page), start(page + 1)};
}

std::string SiteAddresses::chapter_folder() const {
  const std::string book = std::string(kDemoBookId) + "/";
  switch (shape_.links) {
    case LinkForm::kHost:
      return "/chapter/" + book;
    case LinkForm::kRelative:
      return shape_.book_page ? "/catalog/" : "/info/";
    case LinkForm::kRooted:
      return "/book/" + book;
    case LinkForm::kBase:
      return "/read/" + book;
  }
  // Reached only for a value outside the enum; it falls back to the host folder.
  return "/chapter/" + book;
}

std::string SiteAddresses::chapter_name(int chapter, int page) const {
  std::string name = book_.chapter_id(chapter);
  if (page > 1) name += "_" + std::to_string(page);
  if (html_names()) name += ".html";
  return name;
}

std::string SiteAddresses::chapter_path(int chapter, int page) const {
  return chapter_folder() + chapter_name(chapter, page);
}

std::pair<size_t, size_t> SiteAddresses::paragraphs_on(int page, size_t count) const {
  // Gives half-open paragraph indices for each part. Parts may be empty: 2 paragraphs over 3 parts
  // give [0,0), [0,1) and [1,2).
  const auto start = [&](int p) { return static_cast<size_t>(p - 1) * count / chapter_pages_; };
  return {start(page), start(page + 1)};
}

std::string SiteAddresses::catalogue_link(int chapter, std::string_view host) const {
  switch (shape_.links) {
    case LinkForm::kHost:
      // The link is protocol-relative, so it keeps the scheme the catalogue was fetched with.
      return "//" + std::string(host) + chapter_path(chapter);
    case LinkForm::kRelative:
    case LinkForm::kBase:
      // The bare name resolves against the catalogue's own folder under kRelative, and against the
      // <base href> under kBase.
      return chapter_name(chapter, 1);
    case LinkForm::kRooted:
      return chapter_path(chapter);
  }
  return chapter_path(chapter);
}

std::string SiteAddresses::book_page_link(int chapter, std::string_view host) const {
  // The book page sits at the pasted path with no <base>, so outside the host form it needs full
  // paths. A bare name would resolve beside the book page, not in the chapter folder.
  if (shape_.links == LinkForm::kHost) return catalogue_link(chapter, host);
  return chapter_path(chapter);
}

std::string SiteAddresses::chapter_page_link(int chapter, int page) const {
  if (chapter < 1 || chapter > book_.chapter_count()) return "#";
  // Chapter pages live inside the chapter folder, so in the relative forms a bare name resolves to
  // a sibling page.
  if (shape_.links == LinkForm::kRelative || shape_.links == LinkForm::kBase) {
    return chapter_name(chapter, page);
  }
  return chapter_path(chapter, page);
}

// A relative link is written only where no <base> moves it elsewhere.
std::string SiteAddresses::catalogue_page_link(int page) const {
  const std::string path = catalogue_path(page);
  // Under kBase the catalogue's <base> would carry a bare name into /read/, so only kRelative cuts
  // the path to its last segment, turning /info/ID_2 into ID_2.
  if (shape_.links != LinkForm::kRelative) return path;
  return path.substr(path.rfind('/') + 1);
}

std::string SiteAddresses::base_href() const {
  return shape_.links == LinkForm::kBase ? "/read/" + std::string(kDemoBookId) + "/" : "";
}
