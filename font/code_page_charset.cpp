#include "font/code_page_charset.h"

#include "font/unicode_text.h"

namespace tavolin {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

}  // namespace

const char* WindowsCodePageFor(CodePage codePage) {
  const CodePageInfo* row = FindCodePage(codePage);
  return row ? row->windowsCodePage : nullptr;
}

std::unique_ptr<CCodePageCharset> CCodePageCharset::Create(CodePage codePage) {
  if (!WindowsCodePageFor(codePage)) return nullptr;
  std::unique_ptr<CCodePageCharset> charset(new CCodePageCharset(codePage));
  if (!charset->Fill()) return nullptr;
  return charset;
}

CCodePageCharset::CCodePageCharset(CodePage codePage)
    : codePage_(codePage),
      // Made by the C.UTF-8 locale's tables whatever the user's locale, so that the same text
      // gives the same book everywhere; without it every stand-in of this kind is "?".
      translit_(
          TextCodec::Encoder(WindowsCodePageFor(codePage), TextCodec::Unheld::kTransliterate)) {}

CCodePageCharset::~CCodePageCharset() = default;

bool CCodePageCharset::Fill() {
  const char* table = WindowsCodePageFor(codePage_);
  TextCodec cd = TextCodec::Decoder(table);
  if (!cd.IsOpen()) return false;
  encode_.assign(kTableSize, kNotHeld);
  // The lower half is ASCII in all four sets; the table is asked all the same, so that a
  // broken iconv shows as a missing character rather than as a wrong one.
  auto add = [&](uint16_t code, const char* bytes, size_t length) {
    // Only what is exactly one character counts; the table leaves the rest undefined.
    const std::optional<char32_t> c = cd.DecodeOne(std::string_view(bytes, length));
    if (!c || *c >= kTableSize) return;
    decode_[code] = *c;
    if (encode_[*c] == kNotHeld) encode_[*c] = code;
  };
  const CharFramer framer = FramerFor(codePage_);
  decode_.assign(framer.HasPairs() ? 0x10000 : 0x100, kReplacementChar);
  for (int b = 0; b < 0x100; ++b) {
    const char byte = static_cast<char>(b);
    if (!framer.TakesNext(static_cast<uint8_t>(b))) add(static_cast<uint16_t>(b), &byte, 1);
  }
  for (int lead = 0x80; framer.HasPairs() && lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      if (!framer.IsValidPair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail))) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      add(static_cast<uint16_t>(lead << 8 | trail), pair, 2);
    }
  }
  return true;
}

bool CCodePageCharset::ValidOutput(const std::string& bytes) const {
  const CharFramer framer = FramerFor(codePage_);
  for (size_t i = 0; i < bytes.size();) {
    const FramedChar ch = framer.At(bytes, i);
    if (!ch.valid || decode_[ch.code] == kReplacementChar) return false;
    i += ch.length;
  }
  return true;
}

void CCodePageCharset::Transliterate(char32_t c, std::string& out) {
  std::string stand;
  // CP936 holds more than GB2312, so a stand-in from it may still be outside the set.
  if (translit_.EncodeOne(c, stand) && ValidOutput(stand)) {
    out += stand;
  } else {
    out += '?';
  }
}

void CCodePageCharset::StandIn(char32_t c, std::string& out) {
  auto found = standIns_.find(c);
  if (found == standIns_.end()) {
    std::string stand;
    char32_t base = 0;
    for (const FixedStandIn& fixed : FindCodePage(codePage_)->fixedStandIns) {
      if (fixed.lacking == c) base = fixed.standIn;
    }
    if (base) {
      Encode(base, stand);
    } else {
      // The first level of the decomposition that the set holds: "ê" for U+1EBF in Latin1.
      for (char32_t start : DecompositionStarts(c)) {
        if (Encode(start, stand)) break;
      }
    }
    if (stand.empty()) Transliterate(c, stand);
    found = standIns_.emplace(c, std::move(stand)).first;
  }
  out += found->second;
}

char32_t CCodePageCharset::Decode(uint16_t code) const {
  if (code >= decode_.size()) return kReplacementChar;
  return decode_[code];
}

}  // namespace tavolin
