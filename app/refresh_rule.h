// The rule of RefreshControls: which controls of the main window are enabled.
#pragma once

namespace tavolin {

struct RefreshInputs {
  int selectedPort = -1;  // the port list's selected index, -1 when none
  int bookCount = 0;
  bool rowSelected = false;  // at least one row of the book list view
  bool converting = false;   // the conversion worker marker is set
  bool downloading = false;  // the download worker marker is set
};

struct ControlStates {
  bool download = false;
  bool bookList = false;
  bool add = false;
  bool remove = false;  // the Delete button

  bool operator==(const ControlStates&) const = default;
};

// While any worker runs, nothing that changes the list is enabled, so the list needs no lock.
ControlStates RefreshRule(const RefreshInputs& inputs);
// The preview button and menu item: a selected book, and no worker running (a preview may
// have to build the book first, and reads the list).
bool PreviewEnabled(const RefreshInputs& inputs);

}  // namespace tavolin
