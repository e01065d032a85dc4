// The Wirelink backend with no port behind it: every opening fails as "no such device", nothing
// is sent or received, and no field is left empty. It is the template for a new backend (copy
// it and fill in each function) and stands in where a program must not touch a real port.
#pragma once

#include "platform/wirelink/wirelink.h"

namespace tavolin::wirelink {

const WirelinkBackend* NullBackend();

}  // namespace tavolin::wirelink
