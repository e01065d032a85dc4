// Temporary files of the book builder: new, uniquely named, empty files in the temporary
// directory whose names begin with "TAV", registered when made (platform/temporary_files.h), so
// that they go at the exit of the process and when a stop signal ends it, whoever forgets them.
#pragma once

#include <string>

#include "platform/failure.h"

namespace tavolin {

// $TMPDIR when it is set and not empty, else "/tmp"; without a trailing "/".
std::string TempDirectory();

enum class TempFileStatus {
  kOk,
  kNotCreated,  // no file could be made, or closing the new file failed; `error` holds errno
};

struct TempFile : StatusResult<TempFileStatus> {
  std::string path;  // empty when no file was made
};

// Creates TempDirectory() + "/TAVxxxxxx" (mode 0600), registered, and closes it again, so that
// the name stays reserved for the caller, who opens it by path. When the temporary directory
// refuses a new file (read-only, missing, full) and a fallback folder is set, the file is made
// there instead, as a hidden ".TAVxxxxxx"; the error is the temporary directory's when both
// refuse.
TempFile CreateTempFile();
// The same as a hidden ".TAVxxxxxx" in `folder` (beside an output, on its file system).
TempFile CreateTempFileIn(const std::string& folder);
// The folder that CreateTempFile falls back to (a command names the folder of its output, which
// the user lets it write); empty for none.
void SetTempFallbackFolder(const std::string& folder);
// Removes a file that CreateTempFile made, and forgets it.
void RemoveTempFile(const std::string& path);

}  // namespace tavolin
