#include "font/page_layout.h"

#include <type_traits>

#include "font/builtin_font.h"
#include "font/code_page.h"
#include "font/gb2312_font.h"

namespace tavolin {

namespace {

// The decoder of the font's code page. A font whose code page has none (a "QZF0" file with a
// code page outside 0..3) is read with the single-byte decoder: bytes as codes, CR LF as one
// character. It is measured like any other font instead of failing the layout.
const CharDecoder& DecoderFor(const GlyphFont& font) {
  const CharDecoder* decoder = GetDecoder(font.GetCodePage());
  return decoder ? *decoder : *GetDecoder(kLatin1);
}

bool UsesGb2312Decoding(const GlyphFont& font) {
  return dynamic_cast<const Gb2312Decoder*>(&DecoderFor(font)) != nullptr;
}

// Glyph widths through the font's interface; every placed glyph goes to its DrawChar, and from
// there to the raster when one is given.
struct FontMetrics {
  static constexpr bool kDraws = true;
  const GlyphFont& font;
  GlyphRaster* raster = nullptr;
  uint8_t Width(uint16_t code) const { return font.GetCharWidth(code); }
  void Draw(uint16_t code, uint8_t x, uint8_t y) const { font.DrawChar(code, x, y, raster); }
};

// A compiled-in font, read from its width table, when nothing is drawn. Its DrawChar would
// only hand the glyph to a raster, so the call is left out.
struct TableMetrics {
  static constexpr bool kDraws = false;
  CompiledWidths widths;
  uint8_t Width(uint16_t code) const {
    if (code <= 0xFF) return widths.byCode[code];
    return widths.highCodesByLowByte ? widths.byCode[code & 0xFF] : 0;
  }
  void Draw(uint16_t, uint8_t, uint8_t) const {}
};

// A GB2312 glyph file when nothing is drawn: every code from 0x80 on is 16 pixels wide and the
// codes below are the built-in normal font's, so no width needs a call into the font. Its
// DrawChar would only read the glyph for a raster, so that call is left out too.
struct Gb2312FileMetrics {
  static constexpr bool kDraws = false;
  const uint8_t* narrow;  // the normal font's widths, by code
  uint8_t Width(uint16_t code) const {
    return code < kGb2312FirstWideCode ? narrow[code] : kGb2312WideWidth;
  }
  void Draw(uint16_t, uint8_t, uint8_t) const {}
};

// A word as the layout sees it: its measure, and its width without the 16-bit wrap.
struct MeasuredWord {
  WordMeasure measure;
  uint32_t fullWidth;
};

// The loops below are instantiated for each decoder and each kind of metrics, so that the
// per-character work is inline except for the calls into a font of another kind.
// Forced inline: the outlined copy that the compiler made halved the speed of GB2312 layout.
template <typename Decoder, typename Metrics>
[[gnu::always_inline]] inline MeasuredWord MeasureWordWith(const Metrics& metrics,
                                                           const uint8_t* text,
                                                           uint32_t remaining) {
  if (remaining == 0) return {{0, 0}, 0};
  DecodedChar ch = Decoder::Decode(text);
  // A first character cut by the end of the text belongs to no word.
  if (ch.length > remaining) return {{0, 0}, 0};
  if (Decoder::IsBreak(ch.code)) {
    const uint8_t width = metrics.Width(ch.code);
    return {{ch.length, width}, width};
  }

  uint32_t bytes = 0;
  uint32_t width = 0;
  if constexpr (std::is_same_v<Decoder, SingleByteDecoder> &&
                std::is_same_v<Metrics, TableMetrics>) {
    // One byte, one character, up to a break byte (a CR breaks with or without its LF): the
    // bytes of the word are looked up in the width table directly.
    bytes = 1;
    width = metrics.widths.byCode[ch.code];
    while (bytes < remaining && !SingleByteDecoder::IsBreak(text[bytes]))
      width += metrics.widths.byCode[text[bytes++]];
    return {{bytes, static_cast<uint16_t>(width)}, width};
  }
  for (;;) {
    bytes += ch.length;
    width += metrics.Width(ch.code);
    // Decode only inside the text: at its end the next byte might be a CR or a lead byte,
    // and decoding those would read one byte further than the caller made readable.
    if (bytes >= remaining) break;
    ch = Decoder::Decode(text + bytes);
    if (ch.length > remaining - bytes || Decoder::IsBreak(ch.code)) break;
  }
  return {{bytes, static_cast<uint16_t>(width)}, width};
}

// Places the characters of a word from `position` (whose character is `ch`) up to `wordEnd`,
// drawing each, until one passes the end of the line: that line ends there, and the rest of
// the word is measured afresh on the next. True when the character that passed is wider than
// the whole line: it never fits, and the page ends before it.
template <typename Decoder, typename Metrics, typename NewLine>
[[gnu::always_inline]] inline bool PlaceWord(const Metrics& metrics, const Rect16& rect,
                                             const uint8_t* text, uint32_t wordEnd, DecodedChar ch,
                                             uint32_t& position, uint16_t& pen, uint16_t line,
                                             const NewLine& newLine) {
  while (position < wordEnd) {
    const uint8_t advance = metrics.Width(ch.code);
    if (pen + advance > rect.width) {
      // Ending the page before a character that never fits gives the count that moving it
      // down line by line until the page is full would give, and cannot loop forever when the
      // line height is 0.
      const bool neverFits = pen == 0;
      newLine();
      return neverFits;
    }
    metrics.Draw(ch.code, static_cast<uint8_t>(rect.x + pen), static_cast<uint8_t>(rect.y + line));
    pen = static_cast<uint16_t>(pen + advance);
    position += ch.length;
    if (position < wordEnd) ch = Decoder::Decode(text + position);
  }
  return false;
}

template <typename Decoder, typename Metrics>
uint32_t LayOut(const Rect16& rect, const GlyphFont& font, const Metrics& metrics,
                const uint8_t* text, uint32_t length, uint16_t* penX, uint16_t* penY) {
  const uint16_t width = rect.width;
  const int height = rect.height;
  const uint8_t ascent = font.GetAscent();
  const uint8_t descent = static_cast<uint8_t>(font.GetHeight() - ascent);
  const uint8_t lineHeight = font.GetLineHeight();

  uint16_t pen = 0;        // P, from the rectangle's left edge
  uint16_t line = ascent;  // L, the current line's reference row from the top
  uint32_t position = 0;
  auto newLine = [&] {
    pen = 0;
    line = static_cast<uint16_t>(line + lineHeight);
  };
  // The line's bottom edge L + D passes the rectangle.
  auto pageFull = [&] { return line + descent > height; };

  while (position < length) {
    DecodedChar ch = Decoder::Decode(text + position);
    if (ch.length > length - position) break;  // cut by the end of the text

    const bool isNewline = ch.code == 0x0A || ch.code == 0x0D || ch.code == kCodeCrLf;
    const bool isPixelSpace = ch.code == 0x01;
    const bool isTab = ch.code == 0x09;
    if (isNewline) {
      newLine();
    } else if (isPixelSpace) {
      ++pen;
    } else if (isTab) {
      pen = NextTabStop(font, pen);
    }
    if (pen >= width) newLine();
    if (pageFull()) {
      if (isNewline) position += ch.length;  // the line end that fills the page is consumed
      break;
    }
    if (isNewline || isPixelSpace || isTab) {
      position += ch.length;
      continue;
    }

    const MeasuredWord measured =
        MeasureWordWith<Decoder>(metrics, text + position, length - position);
    const WordMeasure& word = measured.measure;
    if (word.width + pen > width && pen > 0) {
      // The word moves to the next line as a whole; a word that is too wide even for a line
      // of its own stays and is broken below.
      newLine();
      if (pageFull()) break;
    }
    if (!Metrics::kDraws && pen + measured.fullWidth <= width) {
      // The whole word fits, so every one of its characters does, and nothing is drawn.
      pen = static_cast<uint16_t>(pen + measured.fullWidth);
      position += word.bytes;
      continue;
    }
    if (PlaceWord<Decoder>(metrics, rect, text, position + word.bytes, ch, position, pen, line,
                           newLine))
      break;
  }
  if (penX) *penX = static_cast<uint16_t>(rect.x + pen);
  if (penY) *penY = static_cast<uint16_t>(rect.y + line);
  return position;
}

// One line by the rules of LayOut: the same steps, ending where LayOut would start a new line.
template <typename Decoder, typename Metrics>
LineBreak BreakLineWith(uint16_t width, const GlyphFont& font, const Metrics& metrics,
                        const uint8_t* text, uint32_t length, bool textEnds) {
  using End = LineBreak::End;
  LineBreak line;
  uint16_t& pen = line.pen;
  uint32_t position = 0;
  auto ends = [&](End end, uint32_t at) {
    line.end = end;
    line.length = at;
    return line;
  };
  while (position < length) {
    const DecodedChar ch = Decoder::Decode(text + position);
    if (ch.length > length - position) break;  // cut by the end of the text
    if (ch.code == 0x0D && position + 1 == length && !textEnds) break;  // an LF may follow

    if (ch.code == 0x0A || ch.code == 0x0D || ch.code == kCodeCrLf)
      return ends(End::kLineEnd, position + ch.length);
    if (ch.code == 0x01 || ch.code == 0x09) {
      pen = ch.code == 0x01 ? static_cast<uint16_t>(pen + 1) : NextTabStop(font, pen);
      position += ch.length;
      if (pen >= width) return ends(End::kTabStop, position);
      continue;
    }
    if (pen >= width) {
      line.wordStart = position;
      line.wordPen = pen;
      return ends(pen == 0 ? End::kNeverFits : End::kWrap, position);
    }

    const MeasuredWord measured =
        MeasureWordWith<Decoder>(metrics, text + position, length - position);
    const WordMeasure& word = measured.measure;
    // A word that reaches the end of the text may go on in what follows.
    const bool undecided = !textEnds && word.bytes == length - position;
    if (word.width + pen > width && pen > 0) {
      line.wordStart = position;
      line.wordPen = pen;
      return ends(End::kWrap, position);
    }
    const bool fits = pen + measured.fullWidth <= width;
    if (undecided && fits) break;
    line.wordStart = position;
    line.wordPen = pen;
    line.lastWordStart = position;
    if (fits) {  // every character of it fits
      pen = static_cast<uint16_t>(pen + measured.fullWidth);
      position += word.bytes;
      continue;
    }
    const uint32_t wordEnd = position + word.bytes;
    DecodedChar in = ch;
    while (position < wordEnd) {
      const uint8_t advance = metrics.Width(in.code);
      if (pen + advance > width) return ends(pen == 0 ? End::kNeverFits : End::kSplit, position);
      pen = static_cast<uint16_t>(pen + advance);
      position += in.length;
      if (position < wordEnd) in = Decoder::Decode(text + position);
    }
    if (undecided) return ends(End::kOpen, line.wordStart);
  }
  return ends(End::kOpen, position);
}

}  // namespace

void TextBox::SetRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
  rect_ = {x, y, width, height};
}

PageLayout::PageLayout() {
  font_ = &BuiltinNormalFont();
}

std::unique_ptr<PageLayout> PageLayout::Create() {
  return std::unique_ptr<PageLayout>(new PageLayout());
}

namespace {

// Calls `lay.template operator()<Decoder>(metrics)` with the decoder of the font's code page
// and the fastest metrics that measure it as its interface does, for measuring without drawing.
template <typename Lay>
auto WithMeasuringMetrics(const GlyphFont& font, Lay&& lay) {
  const bool gb2312 = UsesGb2312Decoding(font);
  if (const std::optional<CompiledWidths> widths = CompiledFontWidths(font)) {
    const TableMetrics metrics{*widths};
    return gb2312 ? lay.template operator()<Gb2312Decoder>(metrics)
                  : lay.template operator()<SingleByteDecoder>(metrics);
  }
  if (gb2312 && dynamic_cast<const Gb2312Font*>(&font)) {
    if (const std::optional<CompiledWidths> normal = CompiledFontWidths(BuiltinNormalFont())) {
      const Gb2312FileMetrics metrics{normal->byCode};
      return lay.template operator()<Gb2312Decoder>(metrics);
    }
  }
  const FontMetrics metrics{font};
  return gb2312 ? lay.template operator()<Gb2312Decoder>(metrics)
                : lay.template operator()<SingleByteDecoder>(metrics);
}

}  // namespace

uint32_t PageLayout::LayOutPage(const uint8_t* text, uint32_t length, uint16_t* penX,
                                uint16_t* penY) const {
  if (!font_) {  // nothing to measure with: nothing fits
    if (penX) *penX = rect_.x;
    if (penY) *penY = rect_.y;
    return 0;
  }
  const GlyphFont& font = *font_;
  return WithMeasuringMetrics(font, [&]<typename Decoder>(const auto& metrics) {
    return LayOut<Decoder>(rect_, font, metrics, text, length, penX, penY);
  });
}

LineBreak PageLayout::BreakLine(const uint8_t* text, uint32_t length, bool textEnds) const {
  return LineBreaker(*this).BreakLine(text, length, textEnds);
}

LineBreaker::LineBreaker(const PageLayout& layout)
    : font_(layout.GetFont()), width_(layout.GetRect().width) {
  if (!font_) return;
  const bool gb2312 = UsesGb2312Decoding(*font_);
  if (const std::optional<CompiledWidths> widths = CompiledFontWidths(*font_)) {
    kind_ = gb2312 ? Kind::kTablePairs : Kind::kTable;
    widths_ = widths->byCode;
    highCodesByLowByte_ = widths->highCodesByLowByte;
  } else if (gb2312 && dynamic_cast<const Gb2312Font*>(font_)) {
    const std::optional<CompiledWidths> normal = CompiledFontWidths(BuiltinNormalFont());
    kind_ = normal ? Kind::kGb2312File : Kind::kFontPairs;
    if (normal) widths_ = normal->byCode;
  } else {
    kind_ = gb2312 ? Kind::kFontPairs : Kind::kFont;
  }
}

LineBreak LineBreaker::BreakLine(const uint8_t* text, uint32_t length, bool textEnds) const {
  const TableMetrics table{{widths_, highCodesByLowByte_}};
  switch (kind_) {
    case Kind::kNone:
      break;
    case Kind::kTable:
      return BreakLineWith<SingleByteDecoder>(width_, *font_, table, text, length, textEnds);
    case Kind::kTablePairs:
      return BreakLineWith<Gb2312Decoder>(width_, *font_, table, text, length, textEnds);
    case Kind::kGb2312File:
      return BreakLineWith<Gb2312Decoder>(width_, *font_, Gb2312FileMetrics{widths_}, text, length,
                                          textEnds);
    case Kind::kFont:
      return BreakLineWith<SingleByteDecoder>(width_, *font_, FontMetrics{*font_}, text, length,
                                              textEnds);
    case Kind::kFontPairs:
      return BreakLineWith<Gb2312Decoder>(width_, *font_, FontMetrics{*font_}, text, length,
                                          textEnds);
  }
  return {LineBreak::End::kNeverFits};
}

uint32_t PageLayout::LinesPerPage() const {
  if (!font_) return 0;
  const int height = rect_.height;
  const uint8_t ascent = font_->GetAscent();
  const uint8_t descent = static_cast<uint8_t>(font_->GetHeight() - ascent);
  const uint8_t lineHeight = font_->GetLineHeight();
  // The rows as LayOutPage counts them, 16-bit, up to the first line whose bottom passes.
  uint16_t line = ascent;
  for (uint32_t lines = 0; lines <= 0x10000; ++lines) {
    if (line + descent > height) return lines;
    line = static_cast<uint16_t>(line + lineHeight);
  }
  return kUnboundedLines;
}

uint32_t PageLayout::RenderPage(const uint8_t* text, uint32_t length, GlyphRaster& raster) const {
  if (!font_) return 0;
  // Every glyph goes through the font's DrawChar: the same layout as LayOutPage's, which
  // measures compiled-in fonts from their tables instead.
  GlyphRaster* const target = &raster;
  const FontMetrics metrics{*font_, target};
  return UsesGb2312Decoding(*font_)
             ? LayOut<Gb2312Decoder>(rect_, *font_, metrics, text, length, nullptr, nullptr)
             : LayOut<SingleByteDecoder>(rect_, *font_, metrics, text, length, nullptr, nullptr);
}

WordMeasure MeasureWord(const GlyphFont& font, const uint8_t* text, uint32_t remaining) {
  const FontMetrics metrics{font};
  if (UsesGb2312Decoding(font)) {
    return MeasureWordWith<Gb2312Decoder>(metrics, text, remaining).measure;
  }
  return MeasureWordWith<SingleByteDecoder>(metrics, text, remaining).measure;
}

uint16_t NextTabStop(const GlyphFont& font, uint16_t penX) {
  // Tab stops lie every four space widths. A font whose space has no width has no tab stops:
  // the tab leaves the pen where it is.
  const unsigned stopDistance = 4u * font.GetCharWidth(0x20);
  if (stopDistance == 0) return penX;
  return static_cast<uint16_t>((penX / stopDistance + 1) * stopDistance);
}

}  // namespace tavolin
