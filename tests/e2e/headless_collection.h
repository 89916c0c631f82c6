// Runs the headless collector against a demo site served in the test
// process, for the end-to-end tests.
#ifndef NOVEL_TESTS_E2E_HEADLESS_COLLECTION_H_
#define NOVEL_TESTS_E2E_HEADLESS_COLLECTION_H_

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo_site/demo_site.h"
#include "demo_site/http_server.h"
#include "test_util.h"

struct Collection {
  int exit_status = -1;
  std::string log;  // what the collector wrote to stderr
  std::string export_bytes;
};

// Serves `site` and collects it with the headless collector into a fresh
// directory, with the demo's patterns, or with the site rule in `rule_file`
// and its patterns, and the command-line `options`. The user's own rules
// folder is never read.
inline Collection collect(const SiteOptions& site_options, const std::string& directory,
                          const std::string& rule_file = "", const std::string& options = "") {
  const DemoSite site(site_options);
  ServerOptions server_options;
  server_options.loop_count = 2;
  HttpServer server(server_options, site.handler());
  std::string error;
  EXPECT_TRUE(server.start(&error)) << error;
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const std::string log_path = directory + "/log";
  const std::string patterns = rule_file.empty()
                                   ? "-m '<a href=\"//" + host + "/chapter/(.*?)//' -f '" + host +
                                         "/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+'"
                                   : "--rule '" + rule_file + "'";
  const std::string command = "XDG_CONFIG_HOME='" + directory + "/config' " +
                              std::string(NOVEL_COLLECTOR) + " -q -t 300 -o '" + directory +
                              "' --store '" + directory + "/library.sqlite3' " + options + " " +
                              patterns + " '" + catalogue_address(server.port()) +
                              "' >/dev/null 2>'" + log_path + "'";
  Collection run;
  const int status = std::system(command.c_str());
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.log = read_file(log_path);
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() == ".txt") run.export_bytes = read_file(entry.path());
  }
  return run;
}

#endif  // NOVEL_TESTS_E2E_HEADLESS_COLLECTION_H_
