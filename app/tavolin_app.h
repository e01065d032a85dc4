// The application object: start-up, the command line, and the run of the main window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/main_view.h"
#include "link/link_session.h"
#include "model/font_catalog.h"

namespace tavolin {

class CMainDlg;

// The platform's part of the start-up: its set-up steps and the modal run of the main window.
class AppPlatform {
 public:
  virtual ~AppPlatform() = default;
  // Support for embedded controls, before anything else.
  virtual void EnableEmbeddedControls() {}
  // The look of the controls, after the command line has been read.
  virtual void EnableControlLook() {}
  virtual std::unique_ptr<MainView> CreateMainView() = 0;
  // Shows the view as the application's main window, has `dlg` handle its events (starting
  // with OnInitDialog) and returns once the window has closed (after dlg.OnClose()).
  virtual void RunModal(MainView& view, CMainDlg& dlg) = 0;
};

class CTavolinApp {
 public:
  // `linkOptions` go to the main window's download sessions.
  explicit CTavolinApp(LinkSessionOptions linkOptions = {})
      : linkOptions_(std::move(linkOptions)) {}

  // The whole start-up and run. `args` are the command-line tokens after the program name, as
  // raw bytes. Returns when the main window has closed; the result is the exit status: 0, 2 for
  // a command line that is wrong (said on stderr, and no window opens).
  int InitInstance(AppPlatform& platform, const std::vector<std::string>& args);

  const CFontCatalog& Catalog() const { return catalog_; }

 private:
  LinkSessionOptions linkOptions_;
  CFontCatalog catalog_;  // lives for the whole run
};

}  // namespace tavolin
