#include "model/name_charset.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "font/code_page.h"

namespace tavolin {
namespace {

constexpr char kGb2312Charset[] = "GB2312";
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at `i`, or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  if (n == 1) return 1;
  // Overlong forms, UTF-16 surrogates and code points above U+10FFFF are not UTF-8.
  const unsigned char second = static_cast<unsigned char>(s[i + 1]);
  if (n == 2 && c < 0xC2) return 0;
  if (n == 3 && ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0))) return 0;
  if (n == 4 && ((c == 0xF0 && second < 0x90) || c > 0xF4 || (c == 0xF4 && second >= 0x90)))
    return 0;
  return n;
}

bool IsValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// iconv's transliteration follows the LC_CTYPE locale of the calling thread, and without one
// (the C locale of a program that never calls setlocale) it transliterates nothing. The
// conversion runs under C.UTF-8 on this thread only, so every program converts names alike.
class TransliterationLocale {
 public:
  TransliterationLocale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (locale_) previous_ = uselocale(locale_);
  }
  ~TransliterationLocale() {
    if (!locale_) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  TransliterationLocale(const TransliterationLocale&) = delete;
  TransliterationLocale& operator=(const TransliterationLocale&) = delete;

 private:
  locale_t locale_;
  locale_t previous_{};
};

class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (IsOpen()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in` as one piece; false when iconv refuses it (its state is reset then).
  bool Convert(const char* in, size_t length, std::string& out) {
    out.clear();
    std::string input(in, length);
    char* inPtr = input.data();
    size_t inLeft = input.size();
    char buffer[64];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    bool ok = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
              iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    if (ok) out.assign(buffer, static_cast<size_t>(outPtr - buffer));
    if (!ok) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return ok;
  }

  // Converts the whole of `in`; each byte that iconv refuses becomes `replacement`.
  std::string ConvertReplacing(const std::string& in, const char* replacement) {
    std::string input = in;
    char* inPtr = input.data();
    size_t inLeft = input.size();
    std::string out;
    char buffer[256];
    while (true) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      const size_t rc = inLeft > 0 ? iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft)
                                   : iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
      const int error = errno;
      out.append(buffer, static_cast<size_t>(outPtr - buffer));
      if (rc != static_cast<size_t>(-1)) {
        if (inLeft == 0) return out;
      } else if (error != E2BIG) {
        if (inLeft == 0) return out;
        out += replacement;
        ++inPtr;
        --inLeft;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
  }

 private:
  iconv_t cd_;
};

std::string LanguageOf(const std::string& locale) {
  std::string language = locale.substr(0, locale.find_first_of("_.@"));
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return language;
}

const char* EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

CNameCharset CNameCharset::FromEnvironment() {
  if (const char* named = EnvironmentValue("TAVOLIN_NAME_CHARSET")) return Named(named);
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* locale = EnvironmentValue(variable)) return ForLocale(locale);
  }
  return ForLocale("");
}

CNameCharset CNameCharset::ForLocale(const std::string& locale) {
  struct Row {
    const char* charset;
    const char* languages[9];
  };
  static constexpr Row kRows[] = {
      {kGb2312Charset, {"zh"}},
      {"CP1251", {"ru", "uk", "be", "bg", "sr", "mk", "kk"}},
      {"CP1250", {"cs", "sk", "pl", "hu", "sl", "hr", "ro", "bs", "sq"}},
  };
  const std::string language = LanguageOf(locale);
  for (const Row& row : kRows) {
    for (const char* candidate : row.languages) {
      if (candidate && language == candidate) return CNameCharset(row.charset, false);
    }
  }
  return CNameCharset("CP1252", false);  // every other language, C and POSIX
}

CNameCharset CNameCharset::Named(const std::string& name) {
  if (name == "raw") return CNameCharset("raw", true);
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return CNameCharset(upper == kGb2312Charset ? std::string(kGb2312Charset) : name, false);
}

bool CNameCharset::IsGb2312() const {
  return name_ == kGb2312Charset;
}

std::string CNameCharset::Convert(const std::string& name, size_t& localEnd) const {
  if (raw_) {
    localEnd = std::min(name.size(), kHandheldNameMax);
    return name.substr(0, localEnd);
  }
  if (!IsValidUtf8(name)) {
    // Bytes of a legacy charset are kept; in GB2312 a byte of 0x80 or more starts a pair.
    size_t end = 0;
    while (end < name.size()) {
      const size_t length = IsGb2312() && static_cast<unsigned char>(name[end]) >= 0x80 ? 2 : 1;
      if (end + length > kHandheldNameMax) break;
      end = std::min(end + length, name.size());
    }
    localEnd = end;
    return name.substr(0, end);
  }

  TransliterationLocale translit;
  // GB2312 names go through CP936, whose table gives the em dash and the middle dot the pairs
  // that Chinese texts mean; the pairs outside GB2312's rows are not kept.
  Iconv cd((IsGb2312() ? std::string("CP936") : name_) + "//TRANSLIT", "UTF-8");
  std::string out;
  std::string unit;
  size_t i = 0;
  while (i < name.size()) {
    const size_t length = Utf8Length(name, i);
    if (!cd.IsOpen()) {
      unit.assign(name, i, length);  // a charset iconv does not know: the name as it is
    } else if (!cd.Convert(name.data() + i, length, unit)) {
      unit = "?";
    } else if (IsGb2312()) {
      for (size_t k = 0; k < unit.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(unit[k]);
        if (c < 0x80) continue;
        if (k + 1 < unit.size() && IsValidGb2312Pair(c, static_cast<unsigned char>(unit[k + 1]))) {
          ++k;
        } else {
          unit = "?";
          break;
        }
      }
    }
    if (out.size() + unit.size() > kHandheldNameMax) break;
    out += unit;
    i += length;
  }
  localEnd = i;
  return out;
}

std::string CNameCharset::ToHandheld(const std::string& name) const {
  size_t localEnd = 0;
  return Convert(name, localEnd);
}

std::string CNameCharset::FitLocal(const std::string& name) const {
  size_t localEnd = 0;
  Convert(name, localEnd);
  return name.substr(0, localEnd);
}

std::string CNameCharset::ToUtf8(const std::string& handheld) const {
  if (raw_) return handheld;
  Iconv cd("UTF-8", IsGb2312() ? std::string("CP936") : name_);
  if (!cd.IsOpen()) return handheld;
  if (!IsGb2312()) return cd.ConvertReplacing(handheld, kReplacement);
  std::string out;
  std::string unit;
  for (size_t i = 0; i < handheld.size();) {
    const unsigned char c = static_cast<unsigned char>(handheld[i]);
    // A byte of 0x80 or more takes the byte after it, as the handheld reads a pair.
    const size_t length = c < 0x80 ? 1 : std::min<size_t>(2, handheld.size() - i);
    const bool defined =
        c < 0x80 ||
        (length == 2 && IsValidGb2312Pair(c, static_cast<unsigned char>(handheld[i + 1])));
    if (defined && cd.Convert(handheld.data() + i, length, unit)) {
      out += unit;
    } else {
      out += kReplacement;
    }
    i += length;
  }
  return out;
}

}  // namespace tavolin
