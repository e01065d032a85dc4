/*
 * Checks RefreshRule against a table of dialog states and the four control states each must give.
 * Download needs a port of 0 or more and at least one book, Delete needs a selected row, and
 * converting or downloading turns all four off.
 */
#include "app/refresh_rule.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

TEST(RefreshRule, Table) {
  struct Case {
    RefreshInputs in;
    ControlStates out;  // download, list, add, delete
  } cases[] = {
      {{-1, 0, false, false, false}, {false, true, true, false}},
      {{-1, 3, true, false, false}, {false, true, true, true}},   // no port: Download stays off
      {{0, 0, false, false, false}, {false, true, true, false}},  // empty list: Download off
      {{0, 1, false, false, false}, {true, true, true, false}},
      {{10, 2, true, false, false}, {true, true, true, true}},
      {{2, 2, true, true, false}, {false, false, false, false}},  // converting
      {{2, 2, true, false, true}, {false, false, false, false}},  // downloading
      {{2, 2, true, true, true}, {false, false, false, false}},   // download starting
      {{-1, 0, true, true, false}, {false, false, false, false}},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the message prints the inputs because
  // the rows have no names.
  for (const Case& c : cases) {
    const ControlStates got = RefreshRule(c.in);
    EXPECT_EQ(got, c.out) << "port " << c.in.selectedPort << " books " << c.in.bookCount << " row "
                          << c.in.rowSelected << " conv " << c.in.converting << " dl "
                          << c.in.downloading;
  }
}

}  // namespace
}  // namespace tavolin
