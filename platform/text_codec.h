// Text and its bytes, in one place: the words of a book's input encoding, UTF-8 (validity,
// decoding, encoding) and `TextCodec`, an iconv conversion that closes itself and reports its
// failures as errno values. Everything that converts or checks text encodings goes through here.
#pragma once

#include <iconv.h>
#include <locale.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavolin {

// A book's input encoding: "auto", "raw" (the text is in the book's code page already, taken
// byte for byte) or an encoding name that iconv knows ("UTF-8", "KOI8-R", ...).
inline constexpr char kInputEncodingAuto[] = "auto";
inline constexpr char kInputEncodingRaw[] = "raw";
// "auto" in any letter case, or empty (a book that never named one).
bool IsAutoInputEncoding(std::string_view encoding);
// "raw" in any letter case.
bool IsRawInputEncoding(std::string_view encoding);

// A byte-order mark: its bytes, and the encoding (an iconv name) of the text it starts.
struct ByteOrderMark {
  std::string_view bytes;
  const char* encoding;
};
// The mark that `start` begins with, nullptr when none does: UTF-32LE (FF FE 00 00), UTF-32BE
// (00 00 FE FF), UTF-8 (EF BB BF), UTF-16LE (FF FE), UTF-16BE (FE FF). UTF-32LE's is looked for
// before UTF-16LE's, whose bytes it starts with.
const ByteOrderMark* FindByteOrderMark(std::string_view start);

inline bool IsHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The length of the valid UTF-8 sequence at `s[i]`; 0 when none starts there: a stray
// continuation byte, an overlong form, a UTF-16 surrogate, a code point above U+10FFFF, or a
// sequence cut by the end of `s`.
size_t Utf8SequenceAt(std::string_view s, size_t i);
// The code point of the valid sequence of `length` bytes at `s[i]` (see Utf8SequenceAt).
char32_t DecodeUtf8Sequence(std::string_view s, size_t i, size_t length);
bool IsValidUtf8(std::string_view s);
// The characters of `in`; false at the first invalid sequence, `out` holding those before it.
bool DecodeUtf8(std::string_view in, std::u32string& out);
// Appends `c` in UTF-8 (a surrogate, as a character of its own, in three bytes).
void AppendUtf8(char32_t c, std::string& out);

// Tells whether a stream of bytes is valid UTF-8, piece by piece; a piece may end inside a
// sequence, which the next one completes.
class Utf8Validator {
 public:
  void Feed(std::string_view bytes);
  // An invalid sequence came by: the text is not UTF-8, whatever follows.
  bool Failed() const { return !valid_; }
  // Valid so far, and no sequence left open.
  bool Complete() const { return valid_ && pending_ == 0; }
  // A byte of 0x80 or more came by (a text that is not plain ASCII).
  bool HighBytes() const { return highBytes_; }

 private:
  void Continue(uint8_t byte);  // the next byte of an open sequence

  bool valid_ = true;
  bool highBytes_ = false;
  int pending_ = 0;                   // continuation bytes still to come
  uint8_t low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
};

// The iconv name of UTF-32 in this machine's byte order: what decoders give, encoders take.
inline constexpr const char* kUtf32Native =
    std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

// One iconv conversion, closed when it goes away. Calls on one codec come from one thread at a
// time; codecs are cheap to open and are not shared.
class TextCodec {
 public:
  enum class Unheld {
    kRefuse,         // a character the target lacks stops the conversion (EILSEQ)
    kTransliterate,  // it becomes iconv's transliteration ("//TRANSLIT")
  };
  // From the character set `from` into `to` (iconv names). Transliteration follows the C.UTF-8
  // locale's tables whatever the user's locale (iconv reads them from the calling thread's
  // locale, and under the C locale it has none), so that every program converts alike.
  TextCodec(const std::string& to, const std::string& from, Unheld unheld = Unheld::kRefuse);
  // From `from` into characters (native UTF-32); into `to` from characters.
  static TextCodec Decoder(const std::string& from) { return TextCodec(kUtf32Native, from); }
  static TextCodec Encoder(const std::string& to, Unheld unheld = Unheld::kRefuse) {
    return TextCodec(to, kUtf32Native, unheld);
  }
  ~TextCodec();
  TextCodec(TextCodec&& other) noexcept;
  TextCodec& operator=(TextCodec&& other) noexcept;
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;

  bool IsOpen() const { return cd_ != Closed(); }

  // Back to the initial shift state.
  void Reset();
  // One step of iconv: converts from `in` into `out`, advancing both. 0 when all of `in` was
  // taken; otherwise E2BIG (`out` is full), EILSEQ (an invalid or unconvertible sequence at
  // the front of `in`) or EINVAL (`in` ends inside a sequence).
  int Convert(std::string_view& in, std::span<char>& out);
  // Ends the text: writes what returns the target to its initial state (0, or E2BIG).
  int Finish(std::span<char>& out);

  // The whole of `in` converted and ended; false when iconv refuses a byte of it (then `out`
  // is empty and the codec is back in its initial state).
  bool ConvertAll(std::string_view in, std::string& out);
  // The whole of `in` converted; each byte that iconv refuses becomes `replacement`.
  std::string ConvertReplacing(std::string_view in, std::string_view replacement);

  // For a decoder: Convert into characters. Returns how many were written to `out`.
  size_t Decode(std::string_view& in, std::span<char32_t> out, int& error);
  size_t FinishDecode(std::span<char32_t> out, int& error);
  // For a decoder: the character that `bytes` are, when they are exactly one.
  std::optional<char32_t> DecodeOne(std::string_view bytes);
  // For a decoder: the characters of `bytes` as far as they are valid.
  std::u32string DecodeValid(std::string_view bytes);
  // For an encoder: `c` converted and ended, into `out`; false when refused.
  bool EncodeOne(char32_t c, std::string& out);

 private:
  static iconv_t Closed() { return reinterpret_cast<iconv_t>(-1); }  // what iconv_open fails with
  int Call(char** in, size_t* inLeft, char** out, size_t* outLeft);
  // Appends the whole of `in` converted and ended; a refused byte fails it (no `replacement`)
  // or becomes `*replacement`.
  bool ConvertWhole(std::string_view in, std::string& out, const std::string_view* replacement);
  void Close();

  iconv_t cd_ = Closed();
  locale_t locale_ = locale_t{};  // the transliteration locale, when there is one
};

}  // namespace tavolin
