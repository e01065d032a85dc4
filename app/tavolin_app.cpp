#include "app/tavolin_app.h"

#include <cstdio>

#include "app/command_line.h"
#include "app/main_dlg.h"
#include "model/name_charset.h"

namespace tavolin {

int CTavolinApp::InitInstance(AppPlatform& platform, const std::vector<std::string>& args) {
  // A name charset that would put NUL bytes or "/" into the handheld's names is refused
  // before any window opens, as tvl refuses it.
  const std::string refusal = CNameCharset::RefusalOfEnvironment();
  if (!refusal.empty()) {
    std::fprintf(stderr, "tavolin: %s\n", refusal.c_str());
    return 2;
  }
  platform.EnableEmbeddedControls();
  // Before the command line: completing its books picks default fonts from the catalogue.
  catalog_.Build();

  auto parser = std::make_unique<CTavolinCommandLineInfo>(catalog_);
  if (!args.empty() && ListsFilesToAdd(args.front())) {
    parser->Request().filesToAdd = args;  // "Open with Tavolin": every argument is a file
  } else {
    for (const std::string& token : args) parser->ParseParam(token);
  }
  // A word for a code page that is none would make a book of garbage: said, and no window.
  if (!parser->Error().empty()) {
    std::fprintf(stderr, "tavolin: %s\ntavolin --help shows the command line\n",
                 parser->Error().c_str());
    return 2;
  }

  platform.EnableControlLook();

  {
    std::unique_ptr<MainView> view = platform.CreateMainView();
    if (!view) return 1;
    auto dlg = std::make_unique<CMainDlg>(*view, catalog_, parser->Request(), linkOptions_);
    platform.RunModal(*view, *dlg);
    dlg.reset();   // waits for the workers and deletes the built files if the run did not
    view.reset();  // joins the worker threads, which have all returned
  }
  parser.reset();
  return 0;
}

}  // namespace tavolin
