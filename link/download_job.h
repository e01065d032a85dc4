// The worker that sends every book of the list, with the external fonts it needs, to the handheld.
#pragma once

#include <functional>

#include "link/download_report.h"
#include "link/link_session.h"
#include "model/worker_host.h"

namespace tavolin {

// Thread procedure of the download worker. `report`, when given, receives what happened.
// `ended`, when given, gets the complete report on the job's thread just before the job empties
// the download marker, so that the window can show the outcome while its controls are still
// held.
int DownloadJob(CWorkerHost& host, const LinkSessionOptions& options = {},
                DownloadReport* report = nullptr,
                const std::function<void(const DownloadReport&)>& ended = {});

}  // namespace tavolin
