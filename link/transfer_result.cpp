/*
 * Maps a transfer result to its enumerator's spelling as a string literal; a value outside the
 * enum passes the switch and gets the last return.
 */
#include "link/transfer_result.h"

namespace tavolin {

const char* TransferResultName(TransferResult result) {
  switch (result) {
    case TransferOk:
      return "TransferOk";
    case TransferNoLocalFile:
      return "TransferNoLocalFile";
    case TransferLinkError:
      return "TransferLinkError";
    case TransferNameMismatch:
      return "TransferNameMismatch";
    case TransferRefused:
      return "TransferRefused";
  }
  return "TransferUnknown";
}

}  // namespace tavolin
