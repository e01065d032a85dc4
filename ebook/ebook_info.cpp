#include "ebook/ebook_info.h"

namespace tavolin {

void CWarnings::Add(std::string_view kind, std::string line) {
  for (Kind& known : kinds_)
    if (known.kind == kind) {
      ++known.more;
      return;
    }
  kinds_.push_back({std::string(kind), std::move(line), 0});
}

std::vector<std::string> CWarnings::Lines() const {
  std::vector<std::string> lines;
  for (const Kind& kind : kinds_)
    lines.push_back(kind.more == 0
                        ? kind.first
                        : kind.first + " (and " + std::to_string(kind.more) + " more like it)");
  return lines;
}

}  // namespace tavolin
