/*
 * Keeps site rules as shared pointers to const behind one mutex and picks one per address: the
 * forced rule, else the first held rule whose hosts serve the address's host, else the built-in
 * rule. put_rule inserts at the front, so its rule wins over rules held before.
 */
#include "rules/rule_book.h"

#include <algorithm>

std::string_view address_host(std::string_view address) {
  if (const size_t scheme = address.find("://"); scheme != std::string_view::npos) {
    address = address.substr(scheme + 3);
  } else if (address.starts_with("//")) {
    address = address.substr(2);
  }
  address = address.substr(0, address.find_first_of("/?#"));
  if (const size_t user = address.rfind('@'); user != std::string_view::npos) {
    address = address.substr(user + 1);
  }
  return address.substr(0, address.find(':'));
}

void SiteRuleBook::set_rules(std::vector<SiteRule> rules) {
  // Rules are wrapped before the lock is taken, so the lock covers only the swap; pointers handed
  // out earlier keep their old rules alive.
  std::vector<std::shared_ptr<const SiteRule>> shared;
  for (SiteRule& rule : rules) shared.push_back(std::make_shared<const SiteRule>(std::move(rule)));
  MutexLock guard(lock_);
  rules_ = std::move(shared);
}

void SiteRuleBook::set_forced_rule(std::shared_ptr<const SiteRule> rule) {
  MutexLock guard(lock_);
  forced_ = std::move(rule);
}

void SiteRuleBook::put_rule(SiteRule rule) {
  auto shared = std::make_shared<const SiteRule>(std::move(rule));
  MutexLock guard(lock_);
  std::erase_if(rules_, [&](const auto& held) { return held->source == shared->source; });
  rules_.insert(rules_.begin(), std::move(shared));
}

std::shared_ptr<const SiteRule> SiteRuleBook::host_rule(std::string_view address) const {
  const std::string_view host = address_host(address);
  MutexLock guard(lock_);
  for (const auto& rule : rules_) {
    if (rule_serves_host(*rule, host)) return rule;
  }
  return nullptr;
}

std::shared_ptr<const SiteRule> SiteRuleBook::rule_for_address(std::string_view address) const {
  {
    MutexLock guard(lock_);
    if (forced_) return forced_;
  }
  // The lock is released above before host_rule takes it again. The fallback is an aliasing
  // pointer with no owner, so the static built-in rule is never deleted through it.
  if (auto rule = host_rule(address)) return rule;
  // The built-in rule lives for the whole run; the pointer only shares it.
  return std::shared_ptr<const SiteRule>(std::shared_ptr<const SiteRule>(), &built_in_site_rule());
}
