// Sets environment variables for the length of a test and puts the old values back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavolin::test {

class ScopedEnv {
 public:
  // Each pair sets a variable; a null value unsets it.
  using Values = std::vector<std::pair<const char*, const char*>>;
  explicit ScopedEnv(const Values& values);
  ScopedEnv(const char* name, const char* value) : ScopedEnv(Values{{name, value}}) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The variables that choose the charset of names on the handheld: LANG set to `locale`, the
// others that would take precedence over it unset.
ScopedEnv NameLocale(const char* locale);

}  // namespace tavolin::test
