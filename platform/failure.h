// The two shapes a failure takes in this tree.
//
// Below the user boundary an operation says what happened and leaves the wording to its caller:
// it returns a status of its own small enum, whose first value is success, with the errno where
// one applies (`StatusResult`, or a record that starts with those two fields and adds what the
// caller needs, such as `BookHead`). Nothing there makes a message.
//
// At the boundary, where a failure becomes a line that a user reads (tvl's commands, the
// window's status line, the book builder's reasons), an operation returns bool, or an empty
// optional or pointer, and takes `std::string* failure`: the line goes there, unless the caller
// passed null because it needs no words.
#pragma once

#include <string>
#include <utility>

namespace tavolin {

template <typename Status>
struct StatusResult {
  Status status{};
  int error = 0;  // errno where one applies, else 0

  bool Ok() const { return status == Status{}; }
};

// Puts `text` in *failure when the caller asked for the words; false, for `return Fail(...)`.
inline bool Fail(std::string* failure, std::string text) {
  if (failure) *failure = std::move(text);
  return false;
}

}  // namespace tavolin
