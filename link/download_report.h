// What one download pass did, filled by the download job: whether the handheld was reached and
// why not, every transfer with its result, size and time, and for each book of the list whether
// it arrived and, if not, why. The window and tvl send only format it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/transfer_result.h"
#include "platform/wirelink/wirelink.h"

namespace tavolin {

struct DownloadReport {
  bool noPort = false;        // "请选择通信口" was shown
  bool notConnected = false;  // "Connection time out!" was shown
  bool hungUp = false;        // ... because the line hung up before the session was open
  bool lineEchoes = false;    // ... because the line gave back every byte (a loopback)
  bool stopped = false;       // the pass was asked to stop before it had sent every book
  bool cancelled = false;     // the host chose to send nothing, books being on the handheld
  bool usbPort = false;       // the port was USB, where files go by Ferry
  // When the session did not open: the device the port maps to ("" when it maps to none) and
  // why the port did not open, as Wirelink says it ("port busy", "no such device"); "" when
  // it opened but the handheld did not answer.
  std::string devicePath;
  std::string openFailure;
  wirelink::OpenStatus openStatus = wirelink::OpenStatus::kOk;  // the same, for a caller's words

  struct Transfer {
    int bookIndex;
    std::string remotePath;
    // remotePath for people, in UTF-8: a book's name read in the charset it was written in.
    std::string shownPath;
    std::string localPath;
    TransferResult result;
    // Failed while the pass was asked to stop: the stop ended it, not the link.
    bool stopped = false;
    // Set once the local file was read and its sending began: its size, and the time from
    // then until the transfer ended, whatever its result.
    bool measured = false;
    int32_t bytes = 0;
    double seconds = 0;
  };
  std::vector<Transfer> transfers;  // every SendFile / SendFileToDir, in order

  enum class BookState {
    kArrived,      // stored on the handheld, with the font it needs
    kNotSent,      // not on the handheld, and no fault of its own: no port, no session, or
                   // the pass stopped before it or during its transfer
    kFailed,       // its transfer failed with `result`
    kFontMissing,  // the book went over, but the font it needs did not (`result` is the font's)
    kBuildFailed,  // never sent: its build failed (`failure` says why)
    kSkipped,      // not sent: the handheld holds its file name already (`remotePath`)
  };
  struct Book {
    int bookIndex = 0;
    std::string name;        // the book's name in the list
    std::string sourcePath;  // the text it was built from
    BookState state = BookState::kNotSent;
    TransferResult result = TransferOk;  // of the failed transfer
    std::string remotePath;              // where it went on the handheld; "" when it was not sent
    std::string fontName;                // the font that did not arrive (kFontMissing)
    std::string failure;                 // why the build failed, in one line (kBuildFailed)
    // kFailed without any answer of the transfer's protocol: the handheld may be on a port of
    // the other kind (serial where USB was chosen, or USB where a serial port was).
    bool unanswered = false;
  };
  std::vector<Book> books;  // one per entry of the list, in list order

  int ArrivedCount() const;
  int SkippedCount() const;
  // True when every book of the list arrived or was skipped (also for an empty list) and the
  // pass reached the handheld or had nothing to send.
  bool AllArrived() const;
};

}  // namespace tavolin
