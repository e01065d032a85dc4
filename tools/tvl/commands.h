// The subcommands of tvl. Each returns the exit status: 0 success, 1 the work failed, 2 usage
// error, 3 the handheld could not be reached.
#pragma once

namespace tavolin::tvl {

int RunBuild(int argc, char** argv);
int RunInfo(int argc, char** argv);
int RunPage(int argc, char** argv);
int RunFonts(int argc, char** argv);
int RunSend(int argc, char** argv);
int RunGb2312Font(int argc, char** argv);
int RunQzf0Font(int argc, char** argv);

}  // namespace tavolin::tvl
