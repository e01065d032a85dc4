#include "font/code_page_charset.h"

#include <cerrno>

#include "font/unicode_text.h"

namespace tavolin {
namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);
constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes one byte sequence of the code page with `cd` into a single character; false when the
// table leaves it undefined or it gives more than one character.
bool DecodeOne(iconv_t cd, const char* bytes, size_t length, char32_t& c) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {bytes[0], length > 1 ? bytes[1] : '\0'};
  unsigned char out[8];
  char* inPtr = in;
  size_t inLeft = length;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
    return false;
  if (sizeof out - outLeft != 4) return false;
  c = char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
  return true;
}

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

CCodePageCharset::~CCodePageCharset() {
  if (translit_ != kNoIconv) iconv_close(translit_);
  if (translitLocale_) freelocale(translitLocale_);
}

bool CCodePageCharset::Fill() {
  const char* table = WindowsCodePageFor(codePage_);
  iconv_t cd = iconv_open("UTF-32LE", table);
  if (cd == kNoIconv) return false;
  encode_.assign(kTableSize, kNotHeld);
  // The lower half is ASCII in all four sets; the table is asked all the same, so that a
  // broken iconv shows as a missing character rather than as a wrong one.
  auto add = [&](uint16_t code, const char* bytes, size_t length) {
    char32_t c = 0;
    if (!DecodeOne(cd, bytes, length, c) || c >= kTableSize) return;
    decode_[code] = c;
    if (encode_[c] == kNotHeld) encode_[c] = code;
  };
  if (codePage_ == kGb2312) {
    decode_.assign(0x10000, kReplacementChar);
    for (int b = 0; b < 0x80; ++b) {
      const char byte = static_cast<char>(b);
      add(static_cast<uint16_t>(b), &byte, 1);
    }
    for (int lead = 0xA1; lead <= 0xF7; ++lead) {
      for (int trail = 0xA1; trail <= 0xFE; ++trail) {
        if (!IsValidGb2312Pair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail))) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        add(static_cast<uint16_t>(lead << 8 | trail), pair, 2);
      }
    }
  } else {
    decode_.assign(0x100, kReplacementChar);
    for (int b = 0; b < 0x100; ++b) {
      const char byte = static_cast<char>(b);
      add(static_cast<uint16_t>(b), &byte, 1);
    }
  }
  iconv_close(cd);

  translit_ = iconv_open((std::string(table) + "//TRANSLIT").c_str(), "UTF-32LE");
  // Without C.UTF-8 the user's locale decides; without any, every stand-in is "?".
  translitLocale_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return true;
}

bool CCodePageCharset::ValidOutput(const std::string& bytes) const {
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (codePage_ != kGb2312 || lead < 0x80) {
      if (decode_[lead] == kReplacementChar) return false;
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) return false;
    const auto trail = static_cast<uint8_t>(bytes[i + 1]);
    if (!IsValidGb2312Pair(lead, trail) || decode_[lead << 8 | trail] == kReplacementChar)
      return false;
    i += 2;
  }
  return true;
}

void CCodePageCharset::Transliterate(char32_t c, std::string& out) {
  std::string stand;
  if (translit_ != kNoIconv) {
    unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                           static_cast<unsigned char>(c >> 16),
                           static_cast<unsigned char>(c >> 24)};
    char buffer[64];
    char* inPtr = reinterpret_cast<char*>(in);
    size_t inLeft = sizeof in;
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // The transliteration tables are those of the thread's locale at the time of the call.
    const locale_t previous = translitLocale_ ? uselocale(translitLocale_) : locale_t{};
    iconv(translit_, nullptr, nullptr, nullptr, nullptr);
    const size_t rc = iconv(translit_, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc != static_cast<size_t>(-1)) iconv(translit_, nullptr, nullptr, &outPtr, &outLeft);
    if (translitLocale_) uselocale(previous);
    if (rc != static_cast<size_t>(-1) && inLeft == 0)
      stand.assign(buffer, static_cast<size_t>(outPtr - buffer));
    else
      stand = "?";
  } else {
    stand = "?";
  }
  // CP936 holds more than GB2312, so a stand-in from it may still be outside the set.
  out += ValidOutput(stand) ? stand : std::string("?");
}

void CCodePageCharset::StandIn(char32_t c, std::string& out) {
  auto found = standIns_.find(c);
  if (found == standIns_.end()) {
    std::string stand;
    // Romanian's comma-below letters: Latin2 has only the older cedilla forms.
    static const char32_t kCommaBelow[][2] = {
        {0x0218, 0x015E}, {0x0219, 0x015F}, {0x021A, 0x0162}, {0x021B, 0x0163}};
    char32_t base = 0;
    if (codePage_ == kLatin2) {
      for (const auto& pair : kCommaBelow) {
        if (pair[0] == c) base = pair[1];
      }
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
  if (codePage_ != kGb2312 && code >= 0x100) return kReplacementChar;
  return decode_[code];
}

}  // namespace tavolin
