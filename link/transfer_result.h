// The result of a file transfer to the handheld: done, or why not. Its values are those the
// download job and its callers have always seen.
#pragma once

namespace tavolin {

enum TransferResult : int {
  TransferOk = 0,
  TransferNoLocalFile = 86,   // the local file could not be opened or read
  TransferLinkError = 87,     // not open, a byte not sent or not arrived, or Ferry failed
  TransferNameMismatch = 88,  // the handheld echoed another path
  TransferRefused = 89,       // the handheld failed the transfer
};

// "TransferOk", ..., or "TransferUnknown" for a value outside the list.
const char* TransferResultName(TransferResult result);

}  // namespace tavolin
