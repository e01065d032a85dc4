// tavolin [PORT [FILE CODEPAGE]...]: the window program; --help and --version print and end.
//
// TAVOLIN_QUIT_WHEN_IDLE=1 closes the window once no worker runs any more, that is after the
// books of the command line have been built and downloaded; scripts and tests use it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/qt/about_box.h"
#include "app/qt/qt_platform.h"
#include "app/tavolin_app.h"

int main(int argc, char** argv) {
  // The arguments as raw bytes, before any Qt object exists: file names need not be valid in
  // the locale's charset, and Qt would take some tokens as its own options.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (const auto text = tavolin::InformationRequested(args, tavolin::kFileVersion)) {
    std::fputs(text->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  const char* quit = std::getenv("TAVOLIN_QUIT_WHEN_IDLE");
  tavolin::QtPlatform platform(quit && std::strcmp(quit, "1") == 0);
  tavolin::CTavolinApp app;
  return app.InitInstance(platform, args);
}
