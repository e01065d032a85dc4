// The text of "tvl NAME --help", made from the command's entry: its option list is laid out from
// the options the parser reads, so that the two cannot tell different stories.
#pragma once

#include <string>

#include "tools/tvl/commands.h"

namespace tavolin::tvl {

// The help's left column of `option`: its label, else "ALIAS, NAME VALUE".
std::string OptionLabel(const Option& option);

// The list of the options: each entry's label two spaces in, its help from a column two spaces
// after the longest label (at most column 23), or on the lines below a longer label.
std::string OptionList(const std::vector<Option>& options);

// The whole help of `command`.
std::string UsageText(const Command& command);

}  // namespace tavolin::tvl
