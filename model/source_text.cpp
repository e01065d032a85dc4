#include "model/source_text.h"

namespace tavolin {

bool SourceText::IsConverted() const {
  if (IsRawInputEncoding(inputEncoding)) return false;
  if (!IsAutoInputEncoding(inputEncoding) || IsBookText()) return true;
  return !sniff.encoding.empty();
}

}  // namespace tavolin
