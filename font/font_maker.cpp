#include "font/font_maker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "font/code_page_charset.h"
#include "font/gb2312_font.h"
#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/output_target.h"
#include "platform/text_codec.h"

namespace tavolin {

namespace {

// A glyph of the source in the cell of its font: `height` rows of ceil(width / 8) bytes, most
// significant bit leftmost.
struct CellGlyph {
  // Width in pixels. The row length follows from it, so the bitmap holds cellHeight * ceil(width /
  // 8) bytes: 8 x 16 takes 16 bytes, 9 x 16 takes 32.
  int width = 0;
  std::vector<uint8_t> bitmap;
};

// What either parser hands to the makers: glyphs keyed by Unicode code point, with one cell height
// shared by them all.
struct SourceFont {
  int cellHeight = 0;
  std::unordered_map<uint32_t, CellGlyph> glyphs;
};

// No glyph count: the maker failed, for the reason put in *failure.
std::optional<int> Failed(std::string* failure, std::string reason) {
  Fail(failure, std::move(reason));
  return std::nullopt;
}

// Takes the error number as an argument, so a caller can save errno before a later call such as
// close changes it.
std::string Reason(int error) {
  return std::strerror(error);
}

// The code point of `bytes` when they are exactly one character of the decoder's charset.
std::optional<uint32_t> ToUnicode(TextCodec& decoder, std::string_view bytes) {
  const std::optional<char32_t> c = decoder.DecodeOne(bytes);
  if (!c || *c == 0xFFFD) return std::nullopt;  // the set leaves the byte undefined
  return static_cast<uint32_t>(*c);
}

// Rejects the control ranges 0x00..0x1F and 0x7F..0x9F; the space, 0x20, counts as printable.
bool IsPrintable(uint32_t cp) {
  return cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Only the end is stripped of '\r', which lets the line parsers read files with CRLF line ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The longest line a font source may have: far above any glyph or property line of a real
// font, and a bound on what one line of a file without line ends can cost.
constexpr size_t kMaxSourceLine = 64 * 1024;

// The lines of an open source file, read in pieces: the file is never held whole, and a line
// longer than kMaxSourceLine ends the reading.
class LineReader {
 public:
  LineReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  // The next line without its "\n", valid until the next call; false at the end, on a read
  // error or at a line too long (Finished tells which).
  bool Next(std::string_view& line) {
    for (;;) {
      const size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos || (eof_ && start_ < buffer_.size())) {
        const size_t stop = end == std::string::npos ? buffer_.size() : end;
        if (stop - start_ > kMaxSourceLine) break;
        line = std::string_view(buffer_).substr(start_, stop - start_);
        start_ = stop + 1;
        ++number_;
        return true;
      }
      if (eof_ || error_ != 0) return false;
      buffer_.erase(0, start_);
      start_ = 0;
      if (buffer_.size() > kMaxSourceLine) break;
      char chunk[1 << 16];
      const ssize_t n = ReadSome(fd_, chunk, sizeof chunk);
      if (n < 0) error_ = errno;
      if (n <= 0) eof_ = n == 0;
      if (n > 0) buffer_.append(chunk, static_cast<size_t>(n));
    }
    tooLong_ = true;
    return false;
  }

  // After the last Next: whether the whole file was read; the reason in *failure if not.
  bool Finished(std::string* failure) const {
    if (tooLong_)
      return Fail(failure, path_ + ":" + std::to_string(number_ + 1) + ": a line longer than " +
                               std::to_string(kMaxSourceLine) + " bytes");
    if (error_ != 0) return Fail(failure, "cannot read " + path_ + ": " + Reason(error_));
    return true;
  }

 private:
  int fd_;
  std::string path_;
  std::string buffer_;
  size_t start_ = 0;
  size_t number_ = 0;
  bool eof_ = false;
  bool tooLong_ = false;
  int error_ = 0;
};

// A Unifont .hex file: lines "CODEPOINT:ROWS", the rows as hex digits, 16 rows of 1 or more
// bytes each. Only the code points in `wanted` are kept.
bool ParseHexFont(const std::string& path, LineReader& lines,
                  const std::unordered_set<uint32_t>& wanted, SourceFont& font,
                  std::string* failure) {
  font.cellHeight = 16;
  size_t lineNumber = 0;
  for (std::string_view next; lines.Next(next);) {
    std::string_view line = Trim(next);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;

    auto bad = [&] {
      Fail(failure, path + ":" + std::to_string(lineNumber) + ": not a line of a .hex font");
      return false;
    };
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon > 6) return bad();
    uint32_t cp = 0;
    for (char c : line.substr(0, colon)) {
      int d = HexDigit(c);
      if (d < 0) return bad();
      cp = cp * 16 + static_cast<uint32_t>(d);
    }
    std::string_view digits = line.substr(colon + 1);
    if (digits.empty() || digits.size() % 32 != 0) return bad();
    std::vector<uint8_t> bitmap(digits.size() / 2);
    for (size_t i = 0; i < bitmap.size(); ++i) {
      int high = HexDigit(digits[2 * i]), low = HexDigit(digits[2 * i + 1]);
      if (high < 0 || low < 0) return bad();
      bitmap[i] = static_cast<uint8_t>(high * 16 + low);
    }
    if (!wanted.count(cp)) continue;
    font.glyphs[cp] = CellGlyph{static_cast<int>(bitmap.size() / 16) * 8, std::move(bitmap)};
  }
  return lines.Finished(failure);
}

// Accepts an optional '-' and one to six decimal digits, nothing else, so the result stays within
// +/-999999 and cannot overflow. On failure `value` is left as it was.
bool ParseInt(std::string_view s, int& value) {
  s = Trim(s);
  if (s.empty()) return false;
  bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty() || s.size() > 6) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

// Splits a line into its words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Strips one pair of quotes and converts to upper case, so that "iso10646" matches ISO10646 in the
// registry check. The cast to unsigned char is needed because toupper is undefined for negative
// char values.
std::string Unquoted(std::string_view s) {
  s = Trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// What a BDF font says, read line by line: the font's metrics and charset, and the glyphs
// asked for, each with its box and bitmap rows as they stand in the file.
class BdfReader {
 public:
  struct RawGlyph {
    int encoding = -1, advance = -1, w = 0, h = 0, xoff = 0, yoff = 0;
    std::vector<std::string> rows;
  };

  explicit BdfReader(const std::unordered_set<uint32_t>& wanted) : wanted_(wanted) {}

  // Takes one trimmed, non-empty line; what is malformed in it, or nullptr.
  const char* Line(std::string_view line, const std::vector<std::string_view>& words) {
    std::string_view key = words[0];
    auto arg = [&](size_t i, int& v) { return words.size() > i && ParseInt(words[i], v); };
    if (inBitmap_) {
      BitmapLine(key);
      return nullptr;
    }
    if (key == "FONTBOUNDINGBOX") {
      int w, xoff;
      if (!arg(1, w) || !arg(2, boxH) || !arg(3, xoff) || !arg(4, boxYoff))
        return "malformed FONTBOUNDINGBOX";
      haveBox = true;
    } else if (key == "FONT_ASCENT" || key == "FONT_DESCENT") {
      int v;
      if (!arg(1, v)) return "malformed font metric";
      (key == "FONT_ASCENT" ? ascent : descent) = v;
    } else if (key == "CHARSET_REGISTRY") {
      registry = Unquoted(line.substr(key.size()));
    } else if (key == "CHARSET_ENCODING") {
      encodingName = Unquoted(line.substr(key.size()));
    } else if (key == "STARTCHAR") {
      if (glyph_) Finish();  // a glyph without ENDCHAR
      raw.emplace_back();
      glyph_ = &raw.back();
      sawGlyph = true;
    } else if (glyph_ && key == "ENCODING") {
      if (!arg(1, glyph_->encoding)) return "malformed ENCODING";
    } else if (glyph_ && key == "DWIDTH") {
      if (!arg(1, glyph_->advance)) return "malformed DWIDTH";
    } else if (glyph_ && key == "BBX") {
      if (!arg(1, glyph_->w) || !arg(2, glyph_->h) || !arg(3, glyph_->xoff) ||
          !arg(4, glyph_->yoff) || glyph_->w < 0 || glyph_->h < 0)
        return "malformed BBX";
    } else if (glyph_ && key == "BITMAP") {
      inBitmap_ = true;
    } else if (key == "ENDCHAR") {
      if (glyph_) Finish();
      glyph_ = nullptr;
    }
    return nullptr;
  }

  // Only the glyphs asked for are kept.
  bool Keep(const RawGlyph& g) const {
    return g.encoding >= 0 && wanted_.count(static_cast<uint32_t>(g.encoding));
  }

  std::vector<RawGlyph> raw;  // the glyphs kept, each encoding once
  int boxH = 0, boxYoff = 0;
  bool haveBox = false;
  bool sawGlyph = false;
  std::optional<int> ascent, descent;
  std::string registry, encodingName;

 private:
  void BitmapLine(std::string_view key) {
    if (key == "ENDCHAR") {
      inBitmap_ = false;
      Finish();
      glyph_ = nullptr;
    } else if (Keep(*glyph_) && glyph_->rows.size() < static_cast<size_t>(glyph_->h)) {
      glyph_->rows.emplace_back(key);  // rows beyond the glyph's height are never drawn
    }
  }

  // The glyph at raw.back() is complete: it stays when asked for, in place of an earlier one
  // of its encoding (the last wins), so that what is held stays small however large the font.
  void Finish() {
    if (!Keep(raw.back())) return raw.pop_back();
    auto [it, fresh] = kept_.emplace(raw.back().encoding, raw.size() - 1);
    if (fresh) return;
    raw[it->second] = std::move(raw.back());
    raw.pop_back();
  }

  const std::unordered_set<uint32_t>& wanted_;
  RawGlyph* glyph_ = nullptr;
  bool inBitmap_ = false;
  std::unordered_map<int, size_t> kept_;  // encoding to its place in `raw`
};

// One glyph drawn into a cell of the font's height, on the baseline `fontAscent` rows down,
// clipped to its advance width; false when it is too wide for a font file.
bool PlaceBdfGlyph(const BdfReader::RawGlyph& g, int fontAscent, const std::string& path,
                   SourceFont& font, std::string* failure) {
  const int advance = g.advance >= 0 ? g.advance : std::max(0, g.xoff + g.w);
  if (advance > 255) {
    Fail(failure, path + ": a glyph wider than 255 pixels");
    return false;
  }
  const int rowBytes = (advance + 7) / 8;
  CellGlyph cell{advance, std::vector<uint8_t>(size_t(rowBytes) * size_t(font.cellHeight))};
  for (int r = 0; r < g.h && r < static_cast<int>(g.rows.size()); ++r) {
    const int cy = fontAscent - g.yoff - g.h + r;
    if (cy < 0 || cy >= font.cellHeight) continue;
    const std::string& hex = g.rows[size_t(r)];
    for (int c = 0; c < g.w && size_t(c / 4) < hex.size(); ++c) {
      int d = HexDigit(hex[size_t(c / 4)]);
      if (d < 0) continue;
      if (!(d & (8 >> (c % 4)))) continue;
      const int cx = g.xoff + c;
      if (cx < 0 || cx >= advance) continue;
      cell.bitmap[size_t(cy) * size_t(rowBytes) + size_t(cx / 8)] |=
          static_cast<uint8_t>(0x80 >> (cx % 8));
    }
  }
  font.glyphs[static_cast<uint32_t>(g.encoding)] = std::move(cell);
  return true;
}

// A BDF font whose encodings are Unicode code points. Each glyph is placed in the font's cell
// (FONT_ASCENT + FONT_DESCENT rows, else the font bounding box) on the common baseline, and
// clipped to its advance width.
bool ParseBdfFont(const std::string& path, LineReader& lines,
                  const std::unordered_set<uint32_t>& wanted, SourceFont& font,
                  std::string* failure) {
  BdfReader bdf(wanted);
  size_t lineNumber = 0;
  for (std::string_view next; lines.Next(next);) {
    std::string_view line = Trim(next);
    ++lineNumber;
    auto words = Words(line);
    if (words.empty()) continue;
    if (const char* what = bdf.Line(line, words)) {
      Fail(failure, path + ":" + std::to_string(lineNumber) + ": " + what);
      return false;
    }
  }
  if (!lines.Finished(failure)) return false;
  if (!bdf.sawGlyph && !bdf.haveBox) {
    Fail(failure, path + ": not a BDF font");
    return false;
  }
  if (!bdf.registry.empty() && bdf.registry != "ISO10646" &&
      !(bdf.registry == "ISO8859" && bdf.encodingName == "1")) {
    Fail(failure,
         path + ": the font is not Unicode-encoded (CHARSET_REGISTRY " + bdf.registry + ")");
    return false;
  }

  const int fontAscent = bdf.ascent.value_or(bdf.boxH + bdf.boxYoff);
  const int fontDescent = bdf.descent.value_or(-bdf.boxYoff);
  font.cellHeight = fontAscent + fontDescent;
  if (font.cellHeight <= 0) {
    Fail(failure, path + ": the font has no height");
    return false;
  }
  if (font.cellHeight > 255) {
    Fail(failure, path + ": glyphs taller than 255 rows");
    return false;
  }
  for (const BdfReader::RawGlyph& g : bdf.raw) {
    if (!bdf.Keep(g)) continue;
    if (!PlaceBdfGlyph(g, fontAscent, path, font, failure)) return false;
  }
  return true;
}

// The source is opened as a regular file only: a fifo would wait for a writer, and a device
// could hand out bytes without end.
bool LoadSourceFont(const std::string& path, const std::unordered_set<uint32_t>& wanted,
                    bool hexOnly, SourceFont& font, std::string* failure) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return Fail(failure, "cannot read " + path + ": " + ErrorText(error));
  char head[9] = {};
  const bool bdf = (::pread(fd, head, sizeof head, 0) == sizeof head &&
                    std::string_view(head, sizeof head) == "STARTFONT") ||
                   (path.size() >= 4 && path.compare(path.size() - 4, 4, ".bdf") == 0);
  LineReader lines(fd, path);
  bool ok = false;
  if (bdf && hexOnly) {
    Fail(failure, path + ": a .hex font is needed, not BDF");
  } else {
    ok = bdf ? ParseBdfFont(path, lines, wanted, font, failure)
             : ParseHexFont(path, lines, wanted, font, failure);
  }
  ::close(fd);
  return ok;
}

// The output appears complete or not at all (platform/output_target.h); the folders it goes
// in are made when missing.
bool WriteFontFile(const std::string& output, const std::string& bytes, OutputOptions options,
                   std::string* failure) {
  options.createParents = true;
  return WriteOutputFile(output, bytes, options, failure);
}

// Stores the low 16 bits, low byte first; the caller ensures that offset + 1 lies within the
// string.
void PutLe16(std::string& out, size_t offset, unsigned value) {
  out[offset] = static_cast<char>(value & 0xFF);
  out[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::optional<int> MakeGb2312GlyphFile(const std::string& unifontHexPath,
                                       const std::string& outputPath, std::string* failure,
                                       const OutputOptions& options) {
  // The cells hold the characters that GB2312 books are converted into and shown as.
  const std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(kGb2312);
  if (!charset) {
    return Failed(failure, std::string("iconv cannot convert from ") +
                               FindCodePage(kGb2312)->windowsCodePage);
  }

  // The code point of every glyph cell, or none for a cell without a character.
  std::vector<std::optional<uint32_t>> cells(kGb2312GlyphCount);
  std::unordered_set<uint32_t> wanted;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      auto number = Gb2312GlyphNumber(static_cast<uint16_t>(lead << 8 | trail));
      if (!number) continue;
      const char32_t c = charset->Decode(static_cast<uint16_t>(lead << 8 | trail));
      if (c == 0xFFFD) continue;  // a cell the set leaves undefined
      cells[size_t(*number)] = static_cast<uint32_t>(c);
      wanted.insert(static_cast<uint32_t>(c));
    }
  }

  SourceFont font;
  if (!LoadSourceFont(unifontHexPath, wanted, true, font, failure)) return std::nullopt;

  std::string file(kGb2312GlyphFileSize, '\0');
  int count = 0;
  for (int n = 0; n < kGb2312GlyphCount; ++n) {
    if (!cells[size_t(n)]) continue;
    auto it = font.glyphs.find(*cells[size_t(n)]);
    if (it == font.glyphs.end()) continue;
    const CellGlyph& glyph = it->second;
    char* out = file.data() + size_t(n) * kGb2312GlyphBytes;
    if (glyph.width == 16) {
      std::memcpy(out, glyph.bitmap.data(), kGb2312GlyphBytes);
    } else if (glyph.width == 8) {
      for (int row = 0; row < 16; ++row) {
        const unsigned bits = unsigned{glyph.bitmap[size_t(row)]} << 4;
        out[2 * row] = static_cast<char>(bits >> 8);
        out[2 * row + 1] = static_cast<char>(bits & 0xFF);
      }
    } else {
      continue;  // wider than the cell
    }
    ++count;
  }
  if (!WriteFontFile(outputPath, file, options, failure)) return std::nullopt;
  return count;
}

std::optional<int> MakeQzf0Font(CodePage codePage, const std::string& sourcePath,
                                const std::string& outputPath, std::string* failure,
                                const OutputOptions& options) {
  const CodePageInfo* row = FindCodePage(codePage);
  if (!row) return Failed(failure, "no code page " + std::to_string(codePage) + " (0 to 3)");
  // A code page of pairs: ASCII only, see the header.
  const char* charset = row->framer.HasPairs() ? nullptr : row->windowsCodePage;

  std::vector<std::optional<uint32_t>> codes(256);
  if (charset) {
    TextCodec converter = TextCodec::Decoder(charset);
    if (!converter.IsOpen())
      return Failed(failure, std::string("iconv cannot convert from ") + charset);
    for (int c = 0; c < 256; ++c) {
      const char byte = static_cast<char>(c);
      codes[size_t(c)] = ToUnicode(converter, std::string_view(&byte, 1));
    }
  } else {
    for (int c = 0; c < 0x80; ++c) codes[size_t(c)] = static_cast<uint32_t>(c);
  }
  std::unordered_set<uint32_t> wanted;
  for (auto& cp : codes) {
    if (cp && !IsPrintable(*cp)) cp.reset();
    if (cp) wanted.insert(*cp);
  }

  SourceFont font;
  if (!LoadSourceFont(sourcePath, wanted, false, font, failure)) return std::nullopt;

  std::vector<const CellGlyph*> glyphs(256, nullptr);
  size_t recordSize = 4;
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    if (!codes[size_t(c)]) continue;
    auto it = font.glyphs.find(*codes[size_t(c)]);
    if (it == font.glyphs.end()) continue;
    if (it->second.width > 255)
      return Failed(failure, sourcePath + ": a glyph wider than 255 pixels");
    glyphs[size_t(c)] = &it->second;
    recordSize = std::max(recordSize, 4 + it->second.bitmap.size());
    ++count;
  }
  if (count == 0) {
    return Failed(failure, sourcePath + ": no glyph for any character of code page " +
                               std::to_string(codePage));
  }
  // The font's glyph cache must hold at least one record.
  if (recordSize > 968) {
    return Failed(failure, sourcePath + ": glyphs too large for a QZF0 font (record size " +
                               std::to_string(recordSize) + ", at most 968)");
  }

  std::string file(10 + 256 * recordSize, '\0');
  std::memcpy(file.data(), "QZF0", 4);
  PutLe16(file, 6, static_cast<unsigned>(codePage));
  PutLe16(file, 8, static_cast<unsigned>(recordSize));
  for (int c = 0; c < 256; ++c) {
    const CellGlyph* glyph = glyphs[size_t(c)];
    if (!glyph) continue;  // width 0, height 0: no glyph
    const size_t offset = 10 + size_t(c) * recordSize;
    PutLe16(file, offset, static_cast<unsigned>(glyph->width));
    PutLe16(file, offset + 2, static_cast<unsigned>(font.cellHeight));
    // A glyph of no width has no bitmap at all, and memcpy must not be handed its null data.
    if (!glyph->bitmap.empty()) {
      std::memcpy(file.data() + offset + 4, glyph->bitmap.data(), glyph->bitmap.size());
    }
  }
  if (!WriteFontFile(outputPath, file, options, failure)) return std::nullopt;
  return count;
}

}  // namespace tavolin
