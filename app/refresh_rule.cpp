/*
 * Works out from one snapshot of selection and worker flags what the user may do; a worker of
 * either kind disables everything here.
 */
#include "app/refresh_rule.h"

namespace tavolin {

ControlStates RefreshRule(const RefreshInputs& inputs) {
  const bool idle = !inputs.converting && !inputs.downloading;
  ControlStates states;
  states.download = idle && inputs.selectedPort >= 0 && inputs.bookCount > 0;
  states.bookList = idle;
  states.add = idle;
  states.remove = idle && inputs.rowSelected;
  return states;
}

bool PreviewEnabled(const RefreshInputs& inputs) {
  return !inputs.converting && !inputs.downloading && inputs.rowSelected;
}

}  // namespace tavolin
