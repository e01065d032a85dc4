#include "platform/text_codec.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tavolin {
namespace {

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// What a lead byte starts: a sequence of `length` bytes (0: none starts with it) whose second
// byte lies in low..high. The narrowed ranges keep out the overlong forms (E0, F0), the UTF-16
// surrogates (ED) and the code points above U+10FFFF (F4); C0, C1 and F5..FF start nothing.
struct LeadRule {
  uint8_t length;
  uint8_t low;
  uint8_t high;
};

constexpr LeadRule RuleOf(uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead < 0xC2) return {0, 0, 0};
  if (lead < 0xE0) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead < 0xF0) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead < 0xF4) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;

}  // namespace

bool IsAutoInputEncoding(std::string_view encoding) {
  return encoding.empty() || SameWord(encoding, kInputEncodingAuto);
}

bool IsRawInputEncoding(std::string_view encoding) {
  return SameWord(encoding, kInputEncodingRaw);
}

const ByteOrderMark* FindByteOrderMark(std::string_view start) {
  using namespace std::string_view_literals;
  static constexpr ByteOrderMark kMarks[] = {
      {"\xFF\xFE\x00\x00"sv, "UTF-32LE"}, {"\x00\x00\xFE\xFF"sv, "UTF-32BE"},
      {"\xEF\xBB\xBF"sv, "UTF-8"},        {"\xFF\xFE"sv, "UTF-16LE"},
      {"\xFE\xFF"sv, "UTF-16BE"},
  };
  for (const ByteOrderMark& mark : kMarks) {
    if (start.substr(0, mark.bytes.size()) == mark.bytes) return &mark;
  }
  return nullptr;
}

size_t Utf8SequenceAt(std::string_view s, size_t i) {
  const LeadRule rule = RuleOf(static_cast<uint8_t>(s[i]));
  if (rule.length == 0 || i + rule.length > s.size()) return 0;
  if (rule.length == 1) return 1;
  const auto second = static_cast<uint8_t>(s[i + 1]);
  if (second < rule.low || second > rule.high) return 0;
  for (size_t k = 2; k < rule.length; ++k) {
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return rule.length;
}

char32_t DecodeUtf8Sequence(std::string_view s, size_t i, size_t length) {
  static constexpr uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<uint8_t>(s[i]) & kLeadBits[length];
  for (size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  return c;
}

bool IsValidUtf8(std::string_view s) {
  Utf8Validator check;
  check.Feed(s);
  return check.Complete();
}

bool DecodeUtf8(std::string_view in, std::u32string& out) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const size_t length = Utf8SequenceAt(in, i);
    if (length == 0) return false;
    out += DecodeUtf8Sequence(in, i, length);
    i += length;
  }
  return true;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void Utf8Validator::Continue(uint8_t byte) {
  valid_ = byte >= low_ && byte <= high_;
  low_ = 0x80;
  high_ = 0xBF;
  --pending_;
}

void Utf8Validator::Feed(std::string_view bytes) {
  const size_t n = bytes.size();
  size_t i = 0;
  // A sequence left open by the last piece goes on byte by byte.
  while (valid_ && pending_ > 0 && i < n) Continue(static_cast<uint8_t>(bytes[i++]));
  while (valid_ && i < n) {
    // Eight ASCII bytes at a time: most of a text in a Latin script.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & kHighBits) break;
      i += 8;
    }
    if (i >= n) break;
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    highBytes_ = true;
    // A whole sequence at once where the piece holds it.
    if (const size_t length = Utf8SequenceAt(bytes, i); length > 0) {
      i += length;
      continue;
    }
    const LeadRule rule = RuleOf(lead);
    if (rule.length == 0 || i + rule.length <= n) {
      valid_ = false;
      return;
    }
    // Cut by the end of the piece: what is there is checked, the rest waits for the next one.
    pending_ = rule.length - 1;
    low_ = rule.low;
    high_ = rule.high;
    for (++i; valid_ && i < n;) Continue(static_cast<uint8_t>(bytes[i++]));
  }
}

namespace {

// The locale transliteration runs in, made once for the process and never freed: codecs are
// opened for every name and on several threads at once, and loading and unloading the locale
// each time cost more than the conversion. Null without C.UTF-8: the user's locale decides.
locale_t TransliterationLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

}  // namespace

TextCodec::TextCodec(const std::string& to, const std::string& from, Unheld unheld) {
  std::string target = to;
  if (unheld == Unheld::kTransliterate) {
    target += "//TRANSLIT";
    locale_ = TransliterationLocale();
  }
  const locale_t previous = locale_ ? uselocale(locale_) : locale_t{};
  cd_ = iconv_open(target.c_str(), from.c_str());
  if (locale_) uselocale(previous);
}

TextCodec::~TextCodec() {
  Close();
}

TextCodec::TextCodec(TextCodec&& other) noexcept
    : cd_(std::exchange(other.cd_, Closed())), locale_(std::exchange(other.locale_, locale_t{})) {}

TextCodec& TextCodec::operator=(TextCodec&& other) noexcept {
  if (this != &other) {
    Close();
    cd_ = std::exchange(other.cd_, Closed());
    locale_ = std::exchange(other.locale_, locale_t{});
  }
  return *this;
}

void TextCodec::Close() {
  if (IsOpen()) iconv_close(cd_);
  cd_ = Closed();
  locale_ = locale_t{};
}

int TextCodec::Call(char** in, size_t* inLeft, char** out, size_t* outLeft) {
  if (!IsOpen()) return EBADF;
  // Transliteration reads the tables of the thread's locale at the time of the call.
  const locale_t previous = locale_ ? uselocale(locale_) : locale_t{};
  const size_t rc = iconv(cd_, in, inLeft, out, outLeft);
  const int error = rc == static_cast<size_t>(-1) ? errno : 0;
  if (locale_) uselocale(previous);
  return error;
}

void TextCodec::Reset() {
  Call(nullptr, nullptr, nullptr, nullptr);
}

int TextCodec::Convert(std::string_view& in, std::span<char>& out) {
  // An empty input would read as the end of the text to iconv (a null pointer); it is nothing.
  if (in.empty()) return 0;
  // iconv takes the input by a pointer to non-const, but only reads it.
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const int error = Call(&inPtr, &inLeft, &outPtr, &outLeft);
  in = std::string_view(inPtr, inLeft);
  out = std::span<char>(outPtr, outLeft);
  return error;
}

int TextCodec::Finish(std::span<char>& out) {
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const int error = Call(nullptr, nullptr, &outPtr, &outLeft);
  out = std::span<char>(outPtr, outLeft);
  return error;
}

bool TextCodec::ConvertWhole(std::string_view in, std::string& out,
                             const std::string_view* replacement) {
  Reset();
  char buffer[256];
  for (bool finishing = false;;) {
    std::span<char> room(buffer);
    const int error = finishing ? Finish(room) : Convert(in, room);
    out.append(buffer, static_cast<size_t>(room.data() - buffer));
    if (error == E2BIG) continue;
    if (error == 0) {
      if (finishing) return true;
      finishing = true;
      continue;
    }
    if (!replacement) return false;
    if (finishing || in.empty()) return true;  // refused at the very end: what came before
    out += *replacement;
    in.remove_prefix(1);
    Reset();
  }
}

bool TextCodec::ConvertAll(std::string_view in, std::string& out) {
  out.clear();
  if (ConvertWhole(in, out, nullptr)) return true;
  out.clear();
  Reset();
  return false;
}

std::string TextCodec::ConvertReplacing(std::string_view in, std::string_view replacement) {
  std::string out;
  ConvertWhole(in, out, &replacement);
  return out;
}

size_t TextCodec::Decode(std::string_view& in, std::span<char32_t> out, int& error) {
  std::span<char> room(reinterpret_cast<char*>(out.data()), out.size_bytes());
  error = Convert(in, room);
  return out.size() - room.size() / sizeof(char32_t);
}

size_t TextCodec::FinishDecode(std::span<char32_t> out, int& error) {
  std::span<char> room(reinterpret_cast<char*>(out.data()), out.size_bytes());
  error = Finish(room);
  return out.size() - room.size() / sizeof(char32_t);
}

std::optional<char32_t> TextCodec::DecodeOne(std::string_view bytes) {
  Reset();
  char32_t chars[2];
  int error = 0;
  const size_t count = Decode(bytes, chars, error);
  if (error != 0 || !bytes.empty() || count != 1) return std::nullopt;
  return chars[0];
}

std::u32string TextCodec::DecodeValid(std::string_view bytes) {
  Reset();
  std::u32string chars;
  char32_t buffer[1 << 14];
  for (int error = E2BIG; error == E2BIG;) {
    const size_t count = Decode(bytes, buffer, error);
    chars.append(buffer, count);
  }
  return chars;
}

bool TextCodec::EncodeOne(char32_t c, std::string& out) {
  return ConvertAll(std::string_view(reinterpret_cast<const char*>(&c), sizeof c), out);
}

}  // namespace tavolin
