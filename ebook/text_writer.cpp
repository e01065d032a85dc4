#include "ebook/text_writer.h"

#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr size_t kFlushAt = 1 << 16;

// Scripts written without spaces between words, where a line break of the source is no space.
bool IsCjk(char32_t c) {
  return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

bool IsLineBreak(char32_t c) {
  return c == '\n' || c == '\r';
}
bool IsSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || IsLineBreak(c) || c == 0xA0 ||
         c == 0x202F;
}
// Soft hyphen, zero-width space, word joiner, zero-width no-break space: no visible character.
bool IsInvisible(char32_t c) {
  return c == 0xAD || c == 0x200B || c == 0x2060 || c == 0xFEFF;
}

bool IsPrintableAscii(char c) {
  return c > ' ' && c < 0x7F;
}

// Decodes one character of UTF-8 at `i`. A sequence that is not valid UTF-8 (libxml2 passes
// some on from broken input) is one U+FFFD for its first byte, so the text stays valid UTF-8.
char32_t NextChar(std::string_view s, size_t& i) {
  const size_t length = Utf8SequenceAt(s, i);
  if (length == 0) {
    ++i;
    return 0xFFFD;
  }
  const char32_t c = DecodeUtf8Sequence(s, i, length);
  i += length;
  return c;
}

}  // namespace

CTextWriter::CTextWriter(TextPieceSink sink) : sink_(std::move(sink)) {
  out_.reserve(kFlushAt);
}

void CTextWriter::Header(const BookTitle& book) {
  inHeader_ = true;
  Text(book.title);
  EndBlock();
  for (const std::string& author : book.authors) {
    if (author.empty()) continue;
    if (!line_.empty()) Literal(", ");
    Text(author);
  }
  EndBlock();
  inHeader_ = false;
  EmptyLine();
}

void CTextWriter::Text(std::string_view utf8, bool preformatted) {
  for (size_t i = 0; i < utf8.size();) {
    // Runs of printable ASCII words with single spaces between them, most of a Latin text, go
    // on the line as they are.
    size_t end = i;
    while (end < utf8.size() &&
           (IsPrintableAscii(utf8[end]) || (utf8[end] == ' ' && end > i && end + 1 < utf8.size() &&
                                            IsPrintableAscii(utf8[end + 1]))))
      ++end;
    if (end - i > 1) {
      PutChar(static_cast<unsigned char>(utf8[i]));
      line_.append(utf8.data() + i + 1, end - i - 1);
      lastChar_ = static_cast<unsigned char>(utf8[end - 1]);
      i = end;
      continue;
    }
    Char(NextChar(utf8, i), preformatted);
  }
}

void CTextWriter::Literal(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const char32_t c = NextChar(utf8, i);
    if (c == ' ') {
      spacePending_ = false;  // the literal's own space stands for the pending one
      if (line_.empty() || lastChar_ == ' ') continue;
    }
    PutChar(c);
  }
}

void CTextWriter::Char(char32_t c, bool preformatted) {
  if (IsInvisible(c)) return;
  if (preformatted && IsLineBreak(c)) {
    if (c == '\r') return;  // CR LF and LF end a line alike; a lone CR is rare in markup
    if (line_.empty()) {
      LineBreak();
    } else {
      EmitLine();
    }
    return;
  }
  if (IsSpace(c)) {
    if (line_.empty()) return;  // lines are trimmed at the start
    spacePending_ = true;
    breakInSpace_ = breakInSpace_ || IsLineBreak(c);
    return;
  }
  PutChar(c);
}

void CTextWriter::PutChar(char32_t c) {
  if (line_.empty() && !marker_.empty()) {
    line_ = std::move(marker_);
    marker_.clear();
    lastChar_ = ' ';
  }
  if (spacePending_ && lastChar_ != ' ' && !line_.empty() &&
      !(breakInSpace_ && IsCjk(lastChar_) && IsCjk(c)))
    line_ += ' ';
  spacePending_ = false;
  breakInSpace_ = false;
  AppendUtf8(c, line_);
  lastChar_ = c;
}

void CTextWriter::EndBlock() {
  if (!line_.empty()) EmitLine();
  spacePending_ = false;
  breakInSpace_ = false;
}

void CTextWriter::LineBreak() {
  if (!line_.empty()) {
    EmitLine();
  } else {
    EmptyLine();
  }
  spacePending_ = false;
  breakInSpace_ = false;
}

void CTextWriter::EmptyLine() {
  EndBlock();
  if (anyLine_) blankPending_ = true;
}

void CTextWriter::EmitLine() {
  while (!line_.empty() && line_.back() == ' ') line_.pop_back();
  if (line_.empty()) return;
  if (blankPending_) {
    out_ += '\n';
    blankPending_ = false;
  }
  out_ += line_;
  out_ += '\n';
  line_.clear();
  anyLine_ = true;
  lastChar_ = 0;
  if (!inHeader_) ++bodyLines_;
  if (out_.size() >= kFlushAt) Flush();
}

void CTextWriter::Flush() {
  if (!failed_ && !out_.empty() && !sink_(out_)) failed_ = true;
  out_.clear();
}

bool CTextWriter::Finish() {
  EndBlock();
  Flush();
  return !failed_;
}

}  // namespace tavolin
