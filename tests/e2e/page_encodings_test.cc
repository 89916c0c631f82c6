// The headless collector against the same book served in other encodings,
// declared in each way a page can declare one: every run must export the
// very bytes of the run on the UTF-8 site.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_site/demo_site.h"
#include "demo_site/page_charset.h"
#include "e2e/headless_collection.h"
#include "test_util.h"

namespace {

TEST(PageEncodings, EveryEncodingAndDeclarationExportsTheSameBook) {
  const TempDir base("novel-e2e-charset");
  SiteOptions site;
  site.chapter_count = 120;
  site.seed = 3;
  const Collection reference = collect(site, base.file("reference"));
  ASSERT_EQ(reference.exit_status, 0) << reference.log;
  ASSERT_FALSE(reference.export_bytes.empty());

  const std::vector<PageCharset> served = {
      {"utf-8", CharsetDeclaration::kNone}, {"gbk", CharsetDeclaration::kHeader},
      {"gbk", CharsetDeclaration::kMeta},   {"gbk", CharsetDeclaration::kHttpEquiv},
      {"gbk", CharsetDeclaration::kBoth},   {"gb18030", CharsetDeclaration::kMeta},
  };
  for (size_t i = 0; i < served.size(); ++i) {
    site.charset = served[i];
    const Collection run = collect(site, base.file(std::to_string(i)));
    const std::string name = served[i].charset + " declared by way " +
                             std::to_string(static_cast<int>(served[i].declaration));
    EXPECT_EQ(run.exit_status, 0) << name << "\n" << run.log;
    EXPECT_TRUE(run.export_bytes == reference.export_bytes) << name;
  }
}

}  // namespace
