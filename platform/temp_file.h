// Temporary files of the book builder: new, uniquely named, empty files in the temporary
// directory whose names begin with "TAV".
#pragma once

#include <string>

#include "platform/failure.h"

namespace tavolin {

// $TMPDIR when it is set and not empty, else "/tmp"; without a trailing "/".
std::string TempDirectory();

enum class TempFileStatus {
  kOk,
  kNotCreated,  // mkstemp failed, or closing the new file did; `error` holds errno
};

struct TempFile : StatusResult<TempFileStatus> {
  std::string path;  // empty when no file was made
};

// Creates TempDirectory() + "/TAVxxxxxx" with mkstemp (mode 0600) and closes it again, so
// that the name stays reserved for the caller, who opens it by path.
TempFile CreateTempFile();

}  // namespace tavolin
