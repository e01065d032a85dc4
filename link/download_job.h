// The worker that sends every book of the list, with the external fonts it needs, to the handheld.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/link_session.h"
#include "model/worker_host.h"

namespace tavolin {

// What one download pass did, for callers that report it (the command-line tool).
struct DownloadReport {
  bool noPort = false;        // "请选择通信口" was shown
  bool notConnected = false;  // "Connection time out!" was shown
  bool hungUp = false;        // ... because the line hung up before the session was open
  struct Transfer {
    int bookIndex;
    std::string remotePath;
    std::string localPath;
    int result;  // TransferResult
    // Set once the local file was read and its sending began: its size, and the time from
    // then until the transfer ended, whatever its result.
    bool measured = false;
    int32_t bytes = 0;
    double seconds = 0;
  };
  std::vector<Transfer> transfers;  // every SendFile / SendFileToDir, in order
};

// Thread procedure of the download worker. `report`, when given, receives what happened.
int DownloadJob(CWorkerHost& host, const LinkSessionOptions& options = {},
                DownloadReport* report = nullptr);

}  // namespace tavolin
