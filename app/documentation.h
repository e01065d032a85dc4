// Where the program's documentation is, for the About box to name: the folder that holds
// README.md and docs/.
#pragma once

#include <string>

namespace tavolin {

// For the program at `executable` (its full path): PREFIX/share/doc/tavolin when PREFIX/bin
// holds the program and that folder holds the documentation (docs/window.md), "" otherwise.
// The build tree is such a PREFIX: its share/doc/tavolin links to the source tree's README.md
// and docs/, and the folder named is then the source tree.
std::string DocumentationFolder(const std::string& executable);

// The same for this program.
std::string DocumentationFolder();

}  // namespace tavolin
