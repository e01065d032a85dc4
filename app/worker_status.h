// The window's words for the status lines the workers give in their own fixed English.
#pragma once

#include <functional>
#include <string>

namespace tavolin {

// "NAME: Creating pages..." and "Sending file PATH ..." in the wording of `text` (the view's
// translation of a string resource); any other line as `translate` words it.
std::string WorkerStatusText(const std::string& line, const std::function<std::string(int)>& text,
                             const std::function<std::string(const std::string&)>& translate);

}  // namespace tavolin
