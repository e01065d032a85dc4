#include "book/line_joiner.h"

#include <cstring>

namespace tavolin {
namespace {

// Spaces and tabs held at the end of a line are written out once there are this many, so that
// no line holds memory without bound; a join after such a line keeps them.
constexpr size_t kMaxTrailing = 64 * 1024;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
constexpr std::string_view kCr = "\r";

}  // namespace

CLineJoiner::CLineJoiner(CodePage codePage) : framer_(FramerFor(codePage)) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<uint8_t>(byte);
    kinds_[b] = b == '\r' || b == '\n'  ? kEnd
                : b == ' ' || b == '\t' ? kBlank
                : framer_.TakesNext(b)  ? kLead
                                        : kOther;
  }
}

void CLineJoiner::Feed(std::string_view bytes, std::string& out) {
  for (size_t i = 0; i < bytes.size();) {
    // Inside a line's text, most bytes only lengthen it: they go out in runs.
    if (line_ == Line::kContent && !heldCr_ && heldLead_ < 0 && trailing_.empty()) {
      size_t last = i;
      const size_t end = ContentRun(bytes, i, last);
      if (end > i) {
        out.append(bytes.substr(i, end - i));
        lastDouble_ = kinds_[static_cast<uint8_t>(bytes[last])] == kLead;
        lastHyphen_ = !lastDouble_ && bytes[last] == '-';
        i = end;
        continue;
      }
    }
    Step(bytes, i, out);
    ++i;
  }
}

namespace {

// Whether one of the eight bytes of `word` is a CR or an LF (a byte that is zero after the XOR
// borrows into its top bit).
bool HoldsLineEnd(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kTops = 0x8080808080808080;
  const uint64_t lf = word ^ (kOnes * '\n');
  const uint64_t cr = word ^ (kOnes * '\r');
  return ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kTops) != 0;
}

}  // namespace

size_t CLineJoiner::ContentRun(std::string_view bytes, size_t at, size_t& last) const {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const Kind* kinds = kinds_.data();
  const size_t size = bytes.size();
  if (!framer_.HasPairs()) {
    // Every byte is a character: the run goes to the line's end, eight bytes at a time, less
    // the blanks before it.
    size_t end = at;
    for (uint64_t word = 0; end + 8 <= size; end += 8) {
      std::memcpy(&word, data + end, 8);
      if (HoldsLineEnd(word)) break;
    }
    while (end < size && kinds[data[end]] != kEnd) ++end;
    while (end > at && kinds[data[end - 1]] == kBlank) --end;
    last = end > at ? end - 1 : at;
    return end;
  }
  size_t i = at;
  size_t lastStart = at;  // held in a local: stores through `last` could alias the tables
  while (i < size) {
    const Kind kind = kinds[data[i]];
    if (kind == kOther) {
      lastStart = i++;
    } else if (kind == kLead) {
      // With its trail byte, whatever that is; a lead that ends the piece waits for it.
      if (i + 1 == size) break;
      lastStart = i;
      i += 2;
    } else if (kind == kBlank) {
      // Blanks inside the line are text; blanks that may end it are held by the slow path.
      size_t next = i + 1;
      while (next < size && kinds[data[next]] == kBlank) ++next;
      if (next == size || kinds[data[next]] == kEnd) break;
      i = next;
    } else {
      break;
    }
  }
  last = lastStart;
  return i;
}

void CLineJoiner::Step(std::string_view bytes, size_t i, std::string& out) {
  const auto byte = static_cast<unsigned char>(bytes[i]);
  if (heldCr_) {
    heldCr_ = false;
    if (byte == '\n') {
      LineEnd(kCrLf, out);
      return;
    }
    LineEnd(kCr, out);
  }
  if (heldLead_ >= 0) {
    // As the layout reads the text: a lead byte and the byte after it are one character,
    // whatever that byte is.
    const char pair[2] = {static_cast<char>(heldLead_), static_cast<char>(byte)};
    heldLead_ = -1;
    if (pair[0] == '\xA1' && byte == 0xA1) {
      Blank(std::string_view(pair, 2), out);  // the ideographic space
    } else {
      Content(std::string_view(pair, 2), true, out);
    }
    return;
  }
  if (byte == '\r') {
    heldCr_ = true;
  } else if (byte == '\n') {
    LineEnd(kLf, out);
  } else if (framer_.TakesNext(byte)) {
    heldLead_ = byte;
  } else if (byte == ' ' || byte == '\t') {
    Blank(bytes.substr(i, 1), out);
  } else {
    Content(bytes.substr(i, 1), false, out);
  }
}

void CLineJoiner::Finish(std::string& out) {
  if (heldCr_) {
    heldCr_ = false;
    LineEnd(kCr, out);
  }
  if (heldLead_ >= 0) {
    const char lead = static_cast<char>(heldLead_);  // a lead byte that ends the text
    heldLead_ = -1;
    Content(std::string_view(&lead, 1), true, out);
  }
  if (paragraphOpen_) {
    CloseParagraph(out);
  } else if (line_ == Line::kContent) {
    out += trailing_;  // the text ends without a line end, and so does its last paragraph
    trailing_.clear();
  }
  line_ = Line::kStart;
}

void CLineJoiner::LineEnd(std::string_view end, std::string& out) {
  if (firstEnd_ == FirstEnd::kUnknown)
    firstEnd_ = end == kCrLf ? FirstEnd::kCrLf : FirstEnd::kOther;
  switch (line_) {
    case Line::kStart:  // an empty line
      if (paragraphOpen_) CloseParagraph(out);
      out += end;
      break;
    case Line::kLeading:  // a blank line, written already
      out += end;
      break;
    case Line::kContent:  // the next line decides whether this one is joined to it
      paragraphOpen_ = true;
      break;
  }
  line_ = Line::kStart;
}

void CLineJoiner::Blank(std::string_view blank, std::string& out) {
  switch (line_) {
    case Line::kStart:  // a blank or indented line: the open paragraph ends before it
      if (paragraphOpen_) CloseParagraph(out);
      line_ = Line::kLeading;
      out += blank;
      break;
    case Line::kLeading:
      out += blank;
      break;
    case Line::kContent:
      if (blank.size() == 2) {
        Content(blank, true, out);  // an ideographic space inside a line is text
        return;
      }
      trailing_ += blank;
      if (trailing_.size() >= kMaxTrailing) {
        out += trailing_;
        trailing_.clear();
      }
      break;
  }
}

void CLineJoiner::Content(std::string_view character, bool doubleByte, std::string& out) {
  switch (line_) {
    case Line::kStart:
      if (paragraphOpen_) {
        trailing_.clear();
        if (!lastHyphen_ && !(lastDouble_ && doubleByte)) out += ' ';
        paragraphOpen_ = false;
      }
      break;
    case Line::kLeading:  // an indented line starts a paragraph
      break;
    case Line::kContent:
      out += trailing_;
      trailing_.clear();
      break;
  }
  line_ = Line::kContent;
  out += character;
  lastHyphen_ = character == "-";
  lastDouble_ = doubleByte;
}

void CLineJoiner::CloseParagraph(std::string& out) {
  out += trailing_;
  trailing_.clear();
  out += firstEnd_ == FirstEnd::kCrLf ? kCrLf : kLf;
  paragraphOpen_ = false;
}

bool CLineJoinStage::Write(std::string_view bytes) {
  joiner_.Feed(bytes, joined_);
  if (joined_.size() < 64 * 1024) return true;
  const bool ok = next_.Write(joined_);
  joined_.clear();
  return ok;
}

bool CLineJoinStage::Finish() {
  joiner_.Finish(joined_);
  const bool ok = joined_.empty() || next_.Write(joined_);
  joined_.clear();
  return next_.Finish() && ok;
}

}  // namespace tavolin
