/*
 * Changes environment variables and undoes this in the destructor. The environment belongs to the
 * whole process, so no other thread should read it while variables are being changed.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace tavolin::test {

ScopedEnv::ScopedEnv(const Values& values) {
  for (auto [name, value] : values) {
    const char* old = std::getenv(name);
    // Copied because setenv may invalidate the text getenv returned. An unset variable is kept
    // apart from an empty one.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
}

ScopedEnv::~ScopedEnv() {
  // In reverse, so a variable named twice gets its first saved value back.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

ScopedEnv NameLocale(const char* locale) {
  // The caller must keep the result in a variable; a discarded one restores the old values at
  // once.
  return ScopedEnv({{"TAVOLIN_NAME_CHARSET", nullptr},
                    {"LC_ALL", nullptr},
                    {"LC_CTYPE", nullptr},
                    {"LANG", locale}});
}

}  // namespace tavolin::test
