#include "ebook/markup_encoding.h"

#include <uchardet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>

#include "ebook/ascii_case.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr size_t kDeclarationWindow = 4096;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
// The detector's sample: pieces of the document that hold bytes above 127.
constexpr size_t kSamplePiece = 16 << 10;
constexpr size_t kSampleBytes = 256 << 10;

// The value after `key` and "=" (quoted or not) at `from`, in lower case.
std::string ValueAfter(const std::string& text, size_t from, size_t end, const char* key) {
  size_t at = text.find(key, from);
  if (at == std::string::npos || at >= end) return std::string();
  at += std::strlen(key);
  while (at < end && (text[at] == ' ' || text[at] == '=' || text[at] == '"' || text[at] == '\''))
    ++at;
  size_t stop = at;
  while (stop < end &&
         (std::isalnum(static_cast<unsigned char>(text[stop])) || std::strchr("-_:.", text[stop])))
    ++stop;
  return text.substr(at, stop - at);
}

// The encoding of the XML declaration that opens `head` (lower case).
std::string XmlDeclared(const std::string& head) {
  if (head.rfind("<?xml", 0) != 0) return std::string();
  return ValueAfter(head, 0, std::min(head.find("?>"), head.size()), "encoding");
}

// The charset that an HTML document's XML declaration or <meta> elements name.
std::string HtmlDeclared(std::string_view bytes) {
  const std::string head = AsciiLower(bytes.substr(0, kDeclarationWindow));
  std::string declared = XmlDeclared(head);
  if (!declared.empty()) return declared;
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const size_t end = std::min(head.find('>', at), head.size());
    declared = ValueAfter(head, at, end, "charset");
    if (!declared.empty()) return declared;
  }
  return std::string();
}

bool IsKnownToIconv(const std::string& name) {
  return TextCodec("UTF-8", name).IsOpen();
}

bool IsUtf8Name(const std::string& name) {
  const std::string lower = AsciiLower(name);
  return lower == "utf-8" || lower == "utf8";
}

// An encoding of two or four bytes a character, which a document whose declaration is plain
// ASCII bytes cannot be in (libxml2 also sets such a declaration aside).
bool IsWideName(const std::string& lower) {
  for (const char* wide : {"utf-16", "utf16", "utf-32", "utf32", "ucs-2", "ucs2", "ucs-4", "ucs4",
                           "unicode", "iso-10646-ucs-2", "iso-10646-ucs-4"})
    if (lower.rfind(wide, 0) == 0) return true;
  return false;
}

// A declared name in a form that iconv does not know but whose meaning is plain: "win-1251"
// and "win1251" for windows-1251, "cp-1251" for cp1251.
std::string KnownSpelling(const std::string& lower) {
  const struct {
    const char* written;
    const char* meant;
  } spellings[] = {{"win-", "windows-"}, {"win", "windows-"}, {"cp-", "cp"}};
  for (const auto& spelling : spellings) {
    const size_t length = std::strlen(spelling.written);
    if (lower.size() > length && lower.rfind(spelling.written, 0) == 0 &&
        std::all_of(lower.begin() + static_cast<long>(length), lower.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return spelling.meant + lower.substr(length);
  }
  return lower;
}

// A document of two or four bytes a character without a byte-order mark, from the zero bytes
// around its first character (markup begins with "<" or white space).
const char* WideByPattern(std::string_view bytes) {
  if (bytes.size() < 4) return nullptr;
  const bool z0 = bytes[0] == '\0', z1 = bytes[1] == '\0', z2 = bytes[2] == '\0',
             z3 = bytes[3] == '\0';
  if (z0 && z1 && z2 && !z3) return "UTF-32BE";
  if (!z0 && z1 && z2 && z3) return "UTF-32LE";
  if (z0 && !z1 && z2 && !z3) return "UTF-16BE";
  if (!z0 && z1 && !z2 && z3) return "UTF-16LE";
  return nullptr;
}

size_t HighBytes(std::string_view bytes) {
  return static_cast<size_t>(std::count_if(
      bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
}

// `in` from `from` into UTF-8, each byte that is no character there (and a sequence cut by
// the end) U+FFFD; returns how many were. False when iconv does not know `from`.
bool ConvertCounting(std::string_view in, const std::string& from, std::string& out,
                     size_t& invalid) {
  out.clear();
  invalid = 0;
  if (IsUtf8Name(from)) {
    for (size_t at = 0; at < in.size();) {
      const size_t length = Utf8SequenceAt(in, at);
      if (length == 0) ++invalid;
      at += length == 0 ? 1 : length;
    }
    if (invalid == 0) {
      out.assign(in);
      return true;
    }
  }
  TextCodec codec("UTF-8", from);
  if (!codec.IsOpen()) return false;
  if (invalid > 0) {  // from UTF-8: iconv puts in the replacements, which were counted above
    out = codec.ConvertReplacing(in, kReplacement);
    return true;
  }
  out.reserve(in.size() + in.size() / 2);
  std::string buffer(1 << 16, '\0');
  for (bool finishing = false;;) {
    std::span<char> room(buffer.data(), buffer.size());
    const int error = finishing ? codec.Finish(room) : codec.Convert(in, room);
    out.append(buffer.data(), static_cast<size_t>(room.data() - buffer.data()));
    if (error == E2BIG) continue;
    if (error == 0) {
      if (finishing) return true;
      finishing = true;
      continue;
    }
    if (finishing || in.empty()) return true;
    out += kReplacement;
    ++invalid;
    in.remove_prefix(error == EINVAL ? in.size() : 1);
    codec.Reset();
  }
}

// Whether a declared encoding does not fit the bytes: more than a tenth of the bytes above 127
// are no character in it (one broken character in a long book is not enough).
bool Misfits(size_t invalid, size_t high) {
  return invalid >= 2 && invalid * 10 > high;
}

std::string StripMark(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

std::string NulsReplaced(std::string text) {
  if (text.find('\0') == std::string::npos) return text;
  std::string out;  // in one pass: a file of NULs would make replacing in place quadratic
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\0')
      out += kReplacement;
    else
      out += c;
  }
  return out;
}

// The start of a piece at a character boundary: at its first byte below 0x40, which is no
// trail byte of any multi-byte encoding the detector knows (UTF-16 and UTF-32 aside, which are
// found by their marks and zero bytes).
size_t BoundaryAfter(std::string_view bytes, size_t at, size_t end) {
  while (at < end && static_cast<unsigned char>(bytes[at]) >= 0x40) ++at;
  return at;
}

// What a document that its declaration does not describe is read as when the detector cannot
// tell: HTML as HtmlEncoding says, XML as UTF-8.
std::string Fallback(std::string_view bytes, MarkupKind kind) {
  if (kind != MarkupKind::kHtml || IsValidUtf8(bytes)) return "UTF-8";
  return "WINDOWS-1252";
}

// Reads `bytes` in `chosen` (what the declaration `declared` names; empty: XML's UTF-8 for a
// document that declares none) when iconv knows it and it fits them; else in the detector's
// guess, with a warning.
DecodedMarkup Checked(std::string_view bytes, const std::string& chosen,
                      const std::string& declared, MarkupKind kind) {
  DecodedMarkup decoded;
  decoded.encoding = chosen;
  size_t invalid = 0;
  const bool known = ConvertCounting(bytes, chosen, decoded.text, invalid);
  const size_t high = HighBytes(bytes);
  if (known && !Misfits(invalid, high)) return decoded;
  const std::string guess = DetectMarkupEncoding(bytes);
  std::string text;
  size_t guessInvalid = 0;
  if (guess.empty() || AsciiLower(guess) == AsciiLower(chosen) ||
      !ConvertCounting(bytes, guess, text, guessInvalid) || (known && guessInvalid >= invalid)) {
    if (!known) {
      decoded.encoding = Fallback(bytes, kind);
      ConvertCounting(bytes, decoded.encoding, decoded.text, invalid);
    }
    return decoded;
  }
  const std::string counted = " (" + std::to_string(invalid) + " of its " + std::to_string(high) +
                              " bytes above 127 are no character of " + chosen + ")";
  decoded.text = std::move(text);
  decoded.encoding = guess;
  decoded.warning =
      (declared.empty() ? "it declares no encoding and is not UTF-8" + counted
       : known          ? "its declared encoding " + declared + " does not fit its bytes" + counted
                        : "its declared encoding " + declared + " is unknown") +
      "; it was read as " + guess + ", the character-set detector's guess";
  return decoded;
}

// The iconv name for a declared charset.
std::string DeclaredName(const std::string& declared, MarkupKind kind) {
  if (kind != MarkupKind::kXml &&
      (declared == "gb2312" || declared == "gbk" || declared == "x-gbk" || declared == "cp936" ||
       declared == "gb_2312-80" || declared == "csgb2312"))
    return "GB18030";
  return KnownSpelling(declared);
}

}  // namespace

std::string DetectMarkupEncoding(std::string_view bytes) {
  std::string sample;
  if (bytes.size() <= kSampleBytes) {
    sample.assign(bytes);
  } else {
    // Pieces spread over the whole document, each taken only when it holds a byte above 127.
    const size_t pieces = (bytes.size() + kSamplePiece - 1) / kSamplePiece;
    const size_t wanted = kSampleBytes / kSamplePiece;
    size_t taken = 0;
    for (size_t round = 0; round < 2 && taken < wanted; ++round)
      for (size_t i = round; i < pieces && taken < wanted; i += 2) {
        const size_t start = i * kSamplePiece;
        const size_t end = std::min(start + kSamplePiece, bytes.size());
        const std::string_view piece = bytes.substr(start, kSamplePiece);
        if (HighBytes(piece) == 0) continue;
        size_t last = end;
        while (last > start && static_cast<unsigned char>(bytes[last - 1]) >= 0x40) --last;
        const size_t first = BoundaryAfter(bytes, start, end);
        if (first >= last) continue;
        sample.append(bytes.substr(first, last - first));
        sample += '\n';
        ++taken;
      }
  }
  if (sample.empty()) return std::string();
  uchardet_t detector = uchardet_new();
  if (!detector) return std::string();
  std::string name;
  if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
    uchardet_data_end(detector);
    const char* charset = uchardet_get_charset(detector);
    if (charset) name = charset;
  }
  uchardet_delete(detector);
  return name == "ASCII" ? std::string() : name;
}

std::string HtmlEncoding(std::string_view bytes) {
  if (const ByteOrderMark* mark = FindByteOrderMark(bytes)) return mark->encoding;
  if (const char* wide = WideByPattern(bytes)) return wide;
  const std::string declared = HtmlDeclared(bytes);
  const std::string named = DeclaredName(declared, MarkupKind::kHtml);
  if (!named.empty() && !IsWideName(named) && IsKnownToIconv(named)) return named;
  // Valid UTF-8 without a zero byte (which no text of markup holds).
  if (IsValidUtf8(bytes) && bytes.find('\0') == std::string_view::npos) return "UTF-8";
  const std::string detected = DetectMarkupEncoding(bytes);
  return detected.empty() ? "WINDOWS-1252" : detected;
}

DecodedMarkup DecodeMarkup(std::string_view bytes, const std::string& named, MarkupKind kind) {
  DecodedMarkup decoded;
  const ByteOrderMark* mark = FindByteOrderMark(bytes);
  const std::string declared = kind == MarkupKind::kHtml
                                   ? HtmlDeclared(bytes)
                                   : XmlDeclared(AsciiLower(bytes.substr(0, kDeclarationWindow)));
  size_t invalid = 0;
  if (!named.empty() || mark || WideByPattern(bytes)) {
    // The user's encoding, or one that the bytes show: taken as it is.
    decoded.encoding = !named.empty() ? named : mark ? mark->encoding : WideByPattern(bytes);
    if (mark && named.empty()) bytes.remove_prefix(mark->bytes.size());
    if (!ConvertCounting(bytes, decoded.encoding, decoded.text, invalid))
      ConvertCounting(bytes, "UTF-8", decoded.text, invalid);
  } else if (!declared.empty() && !IsWideName(declared)) {
    decoded = Checked(bytes, DeclaredName(declared, kind), declared, kind);
  } else if (kind != MarkupKind::kHtml) {
    decoded = Checked(bytes, "UTF-8", declared, kind);
  } else {
    decoded.encoding = HtmlEncoding(bytes);
    if (!ConvertCounting(bytes, decoded.encoding, decoded.text, invalid))
      ConvertCounting(bytes, "UTF-8", decoded.text, invalid);
  }
  decoded.text = StripMark(std::move(decoded.text));
  if (kind != MarkupKind::kHtml) decoded.text = NulsReplaced(std::move(decoded.text));
  return decoded;
}

}  // namespace tavolin
