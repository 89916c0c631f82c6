#include "app/headless.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gbk_qt.h"
#include "app/headless_run.h"
#include "app/list_commands.h"
#include "app/program.h"
#include "app/served_book.h"
#include "demo_site/tls_context.h"
#include "store/store_path.h"
#include "test_util.h"

namespace {

// The export is GBK bytes; turning them into UTF-8 lets the test search them for the UTF-8 texts
// the demo book gives for each chapter.
std::string utf8_of_gbk(const std::string& text) { return from_gbk(text).toUtf8().toStdString(); }

TEST(Headless, CollectsAWholeBookInOrderCleanedOfSiteText) {
  SiteOptions site;
  site.chapter_count = 300;
  ServedBook book(site);
  Program program(book.directory());
  Capture out, err;
  // A hundred threads for 300 chapters keeps many chapters in flight at once, while the file must
  // still follow the catalogue's order.
  ExitStatus status = run_headless(options_for(book, 100), program, out.file(), err.file());
  ASSERT_EQ(status, ExitStatus::kAllChapters) << err.text();

  std::string path = book.directory() + "/" + book.site().book().title() + ".txt";
  std::string printed = out.text();
  // With quiet set, stdout carries nothing but the written path and a newline.
  EXPECT_EQ(printed, path + "\n");
  std::string bytes = read_file(path);
  ASSERT_FALSE(bytes.empty());
  // Each chapter's text is followed by one more CRLF, so a last chapter that ends in CRLF leaves
  // the file ending in two.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
  std::string text = utf8_of_gbk(bytes);
  size_t at = 0;
  for (int chapter = 1; chapter <= 300; ++chapter) {
    ChapterText expected = book.site().book().chapter_text(chapter);
    // Searching from just past the previous title makes a chapter that is missing or placed
    // earlier fail here: if chapter 2's title appears only before chapter 1's, find returns npos.
    size_t title = text.find(expected.title, at);
    ASSERT_NE(title, std::string::npos) << "chapter " << chapter << " missing or out of order";
    // Only the first and last paragraph are looked for, and only from this chapter's title on, so
    // a chapter's body must follow its own heading.
    for (const std::string& paragraph : {expected.paragraphs.front(), expected.paragraphs.back()}) {
      EXPECT_NE(text.find(paragraph, title), std::string::npos) << "chapter " << chapter;
    }
    at = title + expected.title.size();
  }
  // Text the site's pages carry around the chapter body must have been cleaned away; each string
  // is looked for anywhere in the book.
  for (const char* site_text : {"墨舟女生网", "可以在个人中心书架里查看", "举报", "指南"}) {
    EXPECT_EQ(text.find(site_text), std::string::npos) << site_text;
  }
}

TEST(Headless, FailingChaptersGiveStatusThreeAndAreListedAndFoundByCheck) {
  SiteOptions site;
  site.chapter_count = 80;
  site.failure_fraction = 0.1;
  site.failure_modes = {ChapterFault::kServerError, ChapterFault::kConnectionReset};
  ServedBook book(site);
  std::vector<int> failing = book.site().faults().faulty_chapters();
  // 80 chapters at a failure fraction of 0.1 give 8 faulty chapters; the expected stderr below is
  // built from that list.
  ASSERT_EQ(failing.size(), 8u);

  Program program(book.directory());
  Capture out, err;
  HeadlessOptions options = options_for(book, 50);
  options.address = "  " + options.address + "\t";  // spaces around a pasted address go
  ExitStatus status = run_headless(options, program, out.file(), err.file());
  EXPECT_EQ(status, ExitStatus::kEmptyChapters);
  // One line per empty chapter (number, address, reason), then the summary.
  std::string expected;
  // The summary comes after the per-chapter lines and names the empty chapters in the order
  // faulty_chapters lists them.
  std::string listed = "8 of 80 chapters came back empty:";
  for (int chapter : failing) {
    const bool server_error = book.site().faults().fault_for(chapter) == ChapterFault::kServerError;
    expected += std::to_string(chapter) + "\t" + "http://" +
                book.catalogue().substr(7, book.catalogue().find('/', 7) - 7) +
                book.site().book().chapter_path(chapter) + "\t" +
                (server_error ? "HTTP 500" : "connection reset") + "\n";
    listed += " " + std::to_string(chapter);
  }
  EXPECT_EQ(err.text(), expected + listed + "\n");
  // The book is still written although chapters are empty, and stdout carries its path.
  EXPECT_NE(out.text().find(".txt\n"), std::string::npos);

  std::vector<int> empty_rows;
  // The finished run leaves its rows in program's controls, so the check that finds empty chapters
  // works on them afterwards.
  find_empty_chapters(program.controls(), empty_rows);
  ASSERT_EQ(empty_rows.size(), failing.size());
  // Rows count from zero and chapters from one: chapter 5 is row 4.
  for (size_t i = 0; i < failing.size(); ++i) EXPECT_EQ(empty_rows[i], failing[i] - 1);
}

// Another book's file of the same title is kept and the book goes beside it;
// the same book again replaces its own file; --overwrite replaces anything.
TEST(Headless, AnotherBooksFileOfTheSameTitleIsKeptUnlessOverwriting) {
  SiteOptions site;
  site.chapter_count = 3;
  ServedBook book(site);
  const std::string title = book.site().book().title();
  const std::string plain = book.directory() + "/" + title + ".txt";
  const std::string numbered = book.directory() + "/" + title + "（2）.txt";
  write_file(plain, "another book");
  struct Run {
    bool overwrite;
    bool to_numbered;  // the path on stdout is the numbered one
    bool says_kept;
  };
  // The first run finds another book's file under the plain name and writes beside it; the second
  // is the same book again, so it replaces its own numbered file yet still reports the plain one
  // as kept; the third overwrites the plain file.
  const Run runs[] = {{false, true, true}, {false, true, true}, {true, false, false}};
  for (const Run& run : runs) {
    Program program(book.directory());
    // Fresh Captures per run, so the stdout and stderr checked belong to that run alone.
    Capture out, err;
    HeadlessOptions options = options_for(book, 10);
    options.use_store = false;
    options.overwrite = run.overwrite;
    ASSERT_EQ(run_headless(options, program, out.file(), err.file()), ExitStatus::kAllChapters)
        << err.text();
    const std::string& path = run.to_numbered ? numbered : plain;
    EXPECT_EQ(out.text(), path + "\n");
    EXPECT_EQ(err.text().find(plain + " holds another book") != std::string::npos, run.says_kept)
        << err.text();
  }
  // After the overwrite the plain file holds this book, the same bytes the numbered file got in
  // the first two runs.
  EXPECT_EQ(read_file(plain), read_file(numbered));
}

TEST(Headless, ACatalogueWithoutChaptersGivesStatusTwo) {
  SiteOptions site;
  site.chapter_count = 5;
  ServedBook book(site);
  Program program(book.directory());
  HeadlessOptions options = options_for(book, 10);
  // A match pattern that finds no link leaves the catalogue without chapters; nothing is exported,
  // so stdout stays empty.
  options.match_pattern = "no such link";
  Capture out, err;
  EXPECT_EQ(run_headless(options, program, out.file(), err.file()), ExitStatus::kNoChapters);
  EXPECT_EQ(out.text(), "");
}

// Nothing answers: the match gives up after five empty pages instead of
// retrying for ever.
TEST(Headless, ACatalogueThatNeverArrivesGivesStatusTwo) {
  SiteOptions site;
  site.chapter_count = 5;
  ServedBook book(site);
  HeadlessOptions options = options_for(book, 10);
  // Port 1 is never served here; the book's own port, once stopped, may be
  // taken by another test's server.
  options.address = "http://127.0.0.1:1/info/1012919215";
  Program program(book.directory());
  Capture out, err;
  EXPECT_EQ(run_headless(options, program, out.file(), err.file()), ExitStatus::kNoChapters);
  // The whole stderr is compared, so the reason in brackets is checked along with the attempt
  // count.
  EXPECT_EQ(err.text(), "no catalogue page after 5 attempts (connection refused)\n");
}

// A pattern that cannot be used stops the run before any chapter is fetched
// and says why: an invalid one with status 1, a filter that finds no chapter
// address among the matched links with status 2.
TEST(Headless, PatternsThatCannotBeUsedAreReported) {
  SiteOptions site;
  site.chapter_count = 5;
  ServedBook book(site);
  struct Case {
    std::string match, filter;
    ExitStatus status;
    std::string message;
  };
  // An empty string keeps the book's own pattern, so each case changes one pattern only: an
  // unclosed group, an unclosed bracket, or a valid filter that fits none of the 5 matched links.
  const std::vector<Case> cases = {
      {"<a (href", "", ExitStatus::kFailure, "the match pattern is invalid: "},
      {"", "chapter/[0-9", ExitStatus::kFailure, "the filter pattern is invalid: "},
      {"", "elsewhere/chapter/", ExitStatus::kNoChapters,
       "the filter pattern finds no chapter address in the 5 matched links\n"},
  };
  for (const Case& c : cases) {
    HeadlessOptions options = options_for(book, 10);
    if (!c.match.empty()) options.match_pattern = c.match;
    if (!c.filter.empty()) options.filter_pattern = c.filter;
    Program program(book.directory());
    Capture out, err;
    EXPECT_EQ(run_headless(options, program, out.file(), err.file()), c.status) << c.message;
    // starts_with, because the invalid-pattern messages go on with the regular expression's own
    // error text after the colon.
    EXPECT_TRUE(err.text().starts_with(c.message)) << err.text();
    // chapters_served counts across all cases of the one book, so staying at 0 shows none of them
    // fetched a chapter.
    EXPECT_EQ(book.site().chapters_served(), 0) << c.message;
  }
}

// A directory the book cannot go into is found out before the first page is
// fetched, not after the last chapter arrived.
TEST(Headless, AnOutputDirectoryThatCannotTakeTheBookFailsBeforeAnyFetch) {
  SiteOptions site;
  site.chapter_count = 5;
  ServedBook book(site);
  const std::string file = book.directory() + "/a file";
  write_file(file, "x");
  // The reasons are the system's error texts: one for a directory that does not exist, one for a
  // path that names a file.
  const std::pair<std::string, std::string> cases[] = {
      {book.directory() + "/missing", "No such file or directory"},
      {file, "not a directory"},
  };
  for (const auto& [directory, reason] : cases) {
    Program program(directory);
    Capture out, err;
    EXPECT_EQ(run_headless(options_for(book, 10), program, out.file(), err.file()),
              ExitStatus::kFailure)
        << directory;
    EXPECT_EQ(err.text(), "cannot write into " + directory + ": " + reason + "\n");
    EXPECT_EQ(out.text(), "");
    // No match result means the directory was checked before the catalogue was matched.
    EXPECT_FALSE(program.controls().match_result().has_value()) << "a match ran";
  }
  // Both cases share one server, so a count of zero here covers both.
  EXPECT_EQ(book.site().chapters_served(), 0);
}

// Over https the catalogue's certificate is checked against the given
// authority, and the chapters, linked without scheme, are asked for over
// https too: the demo server speaks nothing but TLS.
TEST(Headless, CollectsABookServedOverHttpsWithItsOwnAuthority) {
  SiteOptions site;
  site.chapter_count = 40;
  // The demo site is served by hand here instead of through ServedBook, so that TLS can be
  // switched on.
  DemoSite demo(site);
  ServerOptions tls;
  tls.https = true;
  HttpServer server(tls, demo.handler());
  std::string error;
  ASSERT_TRUE(server.start(&error)) << error;
  const TempDir scratch("app-https");
  // The server's certificate is written out as the authority the second run is given.
  const std::string authority = scratch.file("authority.pem");
  write_file(authority, server.tls()->certificate_pem());

  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  HeadlessOptions options;
  options.address = catalogue_address(server.port(), true);
  options.threads = 20;
  // The patterns are built as ServedBook builds them, from this server's host and port.
  options.match_pattern = "<a href=\"//" + host + "/chapter/(.*?)//";
  options.filter_pattern = host + "/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+";
  options.quiet = true;

  {
    // Without ca_file the certificate is not accepted, no catalogue arrives, and the run ends with
    // no chapters.
    Program untrusting(scratch.path());
    Capture out, err;
    EXPECT_EQ(run_headless(options, untrusting, out.file(), err.file()), ExitStatus::kNoChapters);
  }
  // With the certificate as authority, the same options now reach the catalogue and every chapter.
  options.ca_file = authority;
  Program program(scratch.path());
  Capture out, err;
  EXPECT_EQ(run_headless(options, program, out.file(), err.file()), ExitStatus::kAllChapters)
      << err.text();
  // All 40 chapters were served, and the server speaks nothing but TLS.
  EXPECT_EQ(demo.chapters_served(), 40);
  server.stop();
}

TEST(Headless, AStoreThatCannotBeUsedIsReportedOnceAndTheBookIsCollectedAnyway) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> prepare;
    const char* reason;
  };
  // Two ways the store path can be unusable: 4096 bytes that are not a database, and a directory
  // where the file should be. Each case has its own book and scratch directory, so the store path
  // holds only what prepare made.
  const Case cases[] = {
      {"damaged", [](const std::string& path) { write_file(path, std::string(4096, 'x')); },
       "was damaged"},
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); },
       "going on without it"},
  };
  for (const Case& c : cases) {
    SiteOptions site;
    site.chapter_count = 20;
    ServedBook book(site);
    HeadlessOptions options = options_for(book, 10);
    options.use_store = true;
    options.store_path = book.directory() + "/library.sqlite3";
    c.prepare(options.store_path);
    Program program(book.directory());
    Capture out, err;
    EXPECT_EQ(run_headless(options, program, out.file(), err.file()), ExitStatus::kAllChapters)
        << c.name;
    const std::string said = err.text();
    EXPECT_NE(said.find(c.reason), std::string::npos) << c.name << ": " << said;
    // The first and last "book store:" coincide, so the store complaint is printed no more than
    // once in the run.
    EXPECT_EQ(said.find("book store:"), said.rfind("book store:")) << c.name << ": " << said;
  }
}

// The first run fills the store; the update run should then ask again only for the chapters that
// came back empty.
TEST(Headless, UpdateFetchesAgainOnlyTheChaptersThatCameBackEmpty) {
  SiteOptions site;
  site.chapter_count = 60;
  site.failure_fraction = 0.1;
  site.failure_modes = {ChapterFault::kServerError};
  ServedBook book(site);
  HeadlessOptions options = options_for(book, 20);
  options.use_store = true;
  options.store_path = book.directory() + "/library.sqlite3";
  // Both runs end with empty chapters, because the demo's faults stay on the same 6 chapters (60 ×
  // 0.1) for every request.
  for (bool update : {false, true}) {
    options.update = update;
    Program program(book.directory());
    Capture out, err;
    EXPECT_EQ(run_headless(options, program, out.file(), err.file()), ExitStatus::kEmptyChapters)
        << err.text();
    program.shut_down();
  }
  const std::vector<int> failing = book.site().faults().faulty_chapters();
  // Requests are counted over both runs: every faulty chapter was asked for more than once, every
  // other chapter no more than once.
  for (int chapter = 1; chapter <= 60; ++chapter) {
    const bool failed = std::find(failing.begin(), failing.end(), chapter) != failing.end();
    EXPECT_EQ(book.site().chapter_requests(chapter) > 1, failed) << chapter;
  }
}

TEST(CommandLineParse, ReadsOptionsAndRejectsBadUsage) {
  struct Case {
    const char* name;
    QStringList arguments;
    CommandLine expected;
  };
  // A thread count of 0 or 1001 is refused; --list takes no address and needs the store, and
  // --update needs the store too.
  const Case cases[] = {
      {"no argument opens the window", {}, CommandLine::kOpenWindow},
      {"short help", {"-h"}, CommandLine::kShowHelp},
      {"long help", {"--help"}, CommandLine::kShowHelp},
      {"address alone", {"http://127.0.0.1:1/info/1"}, CommandLine::kRunHeadless},
      {"options without address", {"-q"}, CommandLine::kBadUsage},
      {"two addresses", {"http://a/", "http://b/"}, CommandLine::kBadUsage},
      {"unknown option", {"--fast", "http://a/"}, CommandLine::kBadUsage},
      {"threads not a number", {"-t", "many", "http://a/"}, CommandLine::kBadUsage},
      {"threads zero", {"-t", "0", "http://a/"}, CommandLine::kBadUsage},
      {"threads too many", {"--threads", "1001", "http://a/"}, CommandLine::kBadUsage},
      {"threads without value", {"http://a/", "-t"}, CommandLine::kBadUsage},
      {"unknown encoding", {"--encoding", "big5", "http://a/"}, CommandLine::kBadUsage},
      {"unknown format", {"--format", "pdf", "http://a/"}, CommandLine::kBadUsage},
      {"list", {"--list"}, CommandLine::kListBooks},
      {"list of another store", {"--list", "--store", "/tmp/s"}, CommandLine::kListBooks},
      {"list with an address", {"--list", "http://a/"}, CommandLine::kBadUsage},
      {"list without a store", {"--list", "--no-store"}, CommandLine::kBadUsage},
      {"update", {"--update", "http://a/"}, CommandLine::kRunHeadless},
      {"update without a store", {"--update", "--no-store", "http://a/"}, CommandLine::kBadUsage},
  };
  for (const Case& c : cases) {
    HeadlessOptions options;
    QString message;
    // The list is given as argv is, program path first; the "address alone" case passing shows
    // that first entry is not taken as a second address.
    QStringList arguments = QStringList{"/usr/bin/novel-collector"} + c.arguments;
    EXPECT_EQ(parse_command_line(arguments, &options, &message), c.expected) << c.name;
    // Every refusal carries a message to show, and help carries the usage text.
    if (c.expected == CommandLine::kBadUsage) {
      EXPECT_FALSE(message.isEmpty()) << c.name;
    }
    if (c.expected == CommandLine::kShowHelp) {
      EXPECT_TRUE(message.startsWith("Usage: novel-collector [options] address")) << c.name;
    }
  }
}

TEST(CommandLineParse, DefaultsAreTheWindowsAndOptionsReplaceThem) {
  HeadlessOptions options;
  QString message;
  ASSERT_EQ(
      parse_command_line({"novel-collector", "http://127.0.0.1:1/info/1"}, &options, &message),
      CommandLine::kRunHeadless);
  EXPECT_EQ(options.address, "http://127.0.0.1:1/info/1");
  // Without options the run takes the window's defaults: 500 threads and patterns for the site's
  // own host rather than a demo's.
  EXPECT_EQ(options.threads, 500);
  EXPECT_EQ(options.match_pattern, "<a href=\"//read.mozhou.example/chapter/(.*?)//");
  EXPECT_EQ(options.filter_pattern, "read.mozhou.example/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+");
  EXPECT_EQ(options.output_directory, "");
  EXPECT_EQ(options.ca_file, "");
  EXPECT_FALSE(options.quiet);
  EXPECT_EQ(options.encoding, TextEncoding::kGbk);
  EXPECT_EQ(options.format, ExportFormat::kTxt);
  EXPECT_FALSE(options.update);
  EXPECT_FALSE(options.overwrite);
  EXPECT_TRUE(options.use_store);
  EXPECT_EQ(options.store_path, default_store_path());

  // The same options object is parsed into again; --no-store turns the store off.
  ASSERT_EQ(parse_command_line({"novel-collector", "--no-store", "http://127.0.0.1:1/"}, &options,
                               &message),
            CommandLine::kRunHeadless);
  EXPECT_FALSE(options.use_store);

  // Every option at once, short and long forms mixed.
  ASSERT_EQ(parse_command_line({"novel-collector",
                                "-t",
                                "100",
                                "-m",
                                "墨(.*)",
                                "--filter-pattern",
                                "x",
                                "-o",
                                "/tmp/out",
                                "--ca-file",
                                "/tmp/ca.pem",
                                "--quiet",
                                "--encoding",
                                "utf-8-bom",
                                "--format",
                                "epub",
                                "--update",
                                "--overwrite",
                                "--store",
                                "/tmp/s.sqlite3",
                                "http://127.0.0.1:1/"},
                               &options, &message),
            CommandLine::kRunHeadless);
  EXPECT_EQ(options.threads, 100);
  EXPECT_EQ(options.match_pattern, "\xc4\xab(.*)");
  EXPECT_EQ(options.filter_pattern, "x");
  EXPECT_EQ(options.output_directory, "/tmp/out");
  EXPECT_EQ(options.ca_file, "/tmp/ca.pem");
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.encoding, TextEncoding::kUtf8WithBom);
  EXPECT_EQ(options.format, ExportFormat::kEpub);
  EXPECT_TRUE(options.update);
  EXPECT_TRUE(options.overwrite);
  // use_store is true again although the previous parse left it false, so each parse starts from
  // the defaults rather than from what the object held.
  EXPECT_TRUE(options.use_store);
  EXPECT_EQ(options.store_path, "/tmp/s.sqlite3");
}

}  // namespace
