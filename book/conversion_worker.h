// The worker that builds every book of the list that has no built file yet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "book/text_chain.h"
#include "model/worker_host.h"

namespace tavolin {

// What one build of the run gave, for callers that report it (the command-line tool).
struct ConversionOutcome {
  int bookIndex;
  bool ok;                  // the book's status is 0
  std::string failure;      // why not, in one line, when !ok
  SourceTextResult source;  // how its source text was taken
};

struct ConversionRequest {
  CWorkerHost* host = nullptr;
  uint8_t thenDownload = 0;  // non-zero: start the download when all books are built
  // When set, receives one outcome per book built in this run, in list order.
  std::vector<ConversionOutcome>* outcomes = nullptr;
};

// Thread entry: builds each entry whose builtPath is empty, in list order, then (with
// thenDownload) calls host->StartDownload(), clears its marker and refreshes the controls.
// Stops after the current book once host->StopRequested() (and then starts no download).
// Owns and frees the request. Returns 0.
int ConversionWorker(std::unique_ptr<ConversionRequest> request);

}  // namespace tavolin
