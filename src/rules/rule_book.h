// SiteRuleBook: the site rules a run follows, and the choice of one for a
// catalogue address. The front ends fill it (the rules folder, a rule file
// named on the command line, a rule edited in the window); Match asks it for
// the rule of the catalogue's host.
//
// Thread safety: every method may be called from any thread; rules handed out
// are immutable and stay valid however the book changes afterwards.
#ifndef NOVEL_RULES_RULE_BOOK_H_
#define NOVEL_RULES_RULE_BOOK_H_

#include <memory>
#include <string_view>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"
#include "rules/site_rule.h"

class SiteRuleBook {
 public:
  // Replaces the rules chosen by host.
  void set_rules(std::vector<SiteRule> rules);
  // A rule followed whatever the host; null to choose by host again.
  void set_forced_rule(std::shared_ptr<const SiteRule> rule);
  // Adds `rule` before the others, replacing any rule with the same source.
  void put_rule(SiteRule rule);

  // The forced rule, else the first rule serving the address's host, else the
  // built-in rule. Never null.
  std::shared_ptr<const SiteRule> rule_for_address(std::string_view address) const;
  // The rule by host alone, or null when none serves it.
  std::shared_ptr<const SiteRule> host_rule(std::string_view address) const;

 private:
  mutable Mutex lock_;
  std::vector<std::shared_ptr<const SiteRule>> rules_ GUARDED_BY(lock_);
  std::shared_ptr<const SiteRule> forced_ GUARDED_BY(lock_);
};

// The host of `address` ("http://www.example.com:8080/x" gives
// "www.example.com"); empty when it has none.
std::string_view address_host(std::string_view address);

#endif  // NOVEL_RULES_RULE_BOOK_H_
