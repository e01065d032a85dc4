// Every temporary file and folder of the process, registered in the same step that makes it, so
// that one handler removes whatever is left of them: at the exit of the process, and when a stop
// signal ends it (RemoveTemporariesForStop). The temporary files of the book builder
// (platform/temp_file.h) and the hidden files and folders beside outputs
// (platform/output_target.h) are all made here.
//
// The registry is the one piece of state the whole process shares, as the signals it answers
// are. Its lock is held over every step that makes a temporary, turns one into an output or
// removes one, so that a stop comes either before such a step or after it. An entry names its
// file by the descriptor of its folder, so that removing it works when the folder has been
// renamed meanwhile. Only the process that registered an entry removes it (a child that
// forked keeps its hands off).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavolin {

// A registered temporary; 0 is none.
using TemporaryId = uint64_t;

struct NewTemporary {
  TemporaryId id = 0;  // 0 when nothing was made; errno then says why
  int fd = -1;         // a new file, open for reading and writing; -1 for a folder
  std::string name;    // its name in the folder
};

// Makes `stem` followed by six random letters and digits in `folder` (a descriptor of the
// folder, or AT_FDCWD with a stem that holds the path), exclusively and with mode 0600 (0700
// for a folder), and registers it. `shown` is the path that RegisteredTemporaries gives.
NewTemporary CreateTemporary(int folder, const std::string& stem, bool directory,
                             const std::string& shown);

// renameat of the temporary onto `to` in `toFolder`; forgotten when it succeeded. 0 or errno.
int RenameTemporary(TemporaryId id, int toFolder, const std::string& to);
// The same for a temporary registered with AT_FDCWD and its path as the name (those of
// platform/temp_file.h); a path that is not registered is renamed all the same.
int RenameTemporaryPath(const std::string& path, int toFolder, const std::string& to);
// Removes the temporary (a folder with everything in it) and forgets it.
void RemoveTemporary(TemporaryId id);
void RemoveTemporaryPath(const std::string& path);

// Runs `work` with the registry locked: a stop signal's removal comes before all of it or
// after all of it (the renames of a batch of outputs, files made inside a registered folder).
int HoldingStops(const std::function<int()>& work);

// The paths of what is registered now, in the order made (for the tests and for messages).
std::vector<std::string> RegisteredTemporaries();

// Removes everything this process registered and keeps the registry locked for good: for the
// handler of a stop signal, which ends the process next. Whatever another thread was about to
// make, rename or remove then waits for ever.
void RemoveTemporariesForStop();

}  // namespace tavolin
