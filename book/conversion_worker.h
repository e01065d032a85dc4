// The worker that builds every book of the list that has no built file yet.
#pragma once

#include <cstdint>
#include <memory>

#include "app/worker_host.h"

namespace tavolin {

struct ConversionRequest {
  CWorkerHost* host = nullptr;
  uint8_t thenDownload = 0;  // non-zero: start the download when all books are built
};

// Thread entry: builds each entry whose builtPath is empty, in list order, then (with
// thenDownload) calls host->StartDownload(), clears its marker and refreshes the controls.
// Owns and frees the request. Returns 0.
int ConversionWorker(std::unique_ptr<ConversionRequest> request);

}  // namespace tavolin
