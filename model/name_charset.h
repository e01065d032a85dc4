// The character set of the names that cross to the handheld (a book's name field and its file
// name there), and the conversion of the locale's names into it.
//
// The handheld shows names in what the system's ANSI code page would be for the user's
// language: GB2312 for Chinese, CP1251 for the Cyrillic languages, CP1250 for the Central
// European ones, CP1252 for every other language and for the C and POSIX locales. A name typed
// or taken from a file name is UTF-8 here; it is converted, and the 18-byte limit of the book
// format counts the converted bytes and never cuts a character in two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "font/code_page.h"
#include "font/han_simplifier.h"

namespace tavolin {

// The most bytes a name has on the handheld (the book's name field holds 18 and a zero).
inline constexpr size_t kHandheldNameMax = 18;

class CNameCharset {
 public:
  // TAVOLIN_NAME_CHARSET when it is set and not empty (an iconv name, or "raw"); otherwise the
  // charset of the language of LC_ALL, else LC_CTYPE, else LANG (the first that is set and not
  // empty). Only the environment is read: the locale need not be installed.
  static CNameCharset FromEnvironment();
  // The charset of a locale name such as "zh_CN.UTF-8", "ru", "C" or "" (which is C).
  static CNameCharset ForLocale(const std::string& locale);
  // An iconv character set name, or "raw": the locale's bytes as they are, cut at 18 bytes
  // wherever that falls. "GB2312" means the GB2312 rows of CP936, as for book texts.
  static CNameCharset Named(const std::string& name);
  // The charset of the names of a book of `codePage`: CP1252, CP1251, GB2312 or CP1250.
  static CNameCharset ForCodePage(CodePage codePage);
  // Why `name` cannot be a name charset, empty when it can: it must be "raw" or a charset iconv
  // knows that gives one byte a character, or two bytes of which neither is 0x00 or "/"
  // (UTF-16, UTF-32, UTF-8, UTF-7 and the ISO-2022 sets are refused).
  static std::string RefusalOf(const std::string& name);
  // The refusal of TAVOLIN_NAME_CHARSET when it is set; empty otherwise.
  static std::string RefusalOfEnvironment();

  bool IsRaw() const { return raw_; }
  // Whether TAVOLIN_NAME_CHARSET chose it (then it decides alone).
  bool IsOverride() const { return override_; }
  // Whether the charset holds every character of a UTF-8 name exactly (raw holds any name).
  bool Holds(const std::string& name) const;
  // "GB2312", "CP1251", "CP1250", "CP1252", the name given to Named, or "raw".
  const std::string& Name() const { return name_; }

  // The name as the handheld gets it: a valid UTF-8 name converted (a character the charset
  // lacks transliterated or "?"; one that gives "/", NUL or a control byte "_"), any other
  // name kept as it is; then at most 18 bytes, never ending inside a character.
  std::string ToHandheld(const std::string& name) const;
  // The longest start of `name`, in the locale's bytes, whose handheld form is the handheld
  // form of the whole cut name: what a name edit or a name derived from a file name may hold.
  std::string FitLocal(const std::string& name) const;
  // A name in this charset (from a book's name field) as UTF-8 for display; a byte the charset
  // does not define becomes U+FFFD. Raw names are returned as they are.
  std::string ToUtf8(const std::string& handheld) const;

 private:
  CNameCharset(std::string name, bool raw);

  // Converts and cuts; `localEnd` receives how many bytes of `name` the result stands for.
  std::string Convert(const std::string& name, size_t& localEnd) const;
  // Whether converted bytes lie in the set (for GB2312: in its rows of CP936).
  bool InSet(const std::string& unit) const;

  std::string name_;
  std::string table_;  // the iconv table names are converted with: CP936 for GB2312
  CharFramer framer_;  // a code page row's framer for its set, else one byte a character
  bool raw_ = false;
  bool override_ = false;
};

// A book's name as it crosses to the handheld.
struct HandheldBookName {
  std::string bytes;    // in `charset`, cut to the name field
  std::string charset;  // the charset it is written in
  // Set when the locale's charset could not hold the name and the book's code page could.
  bool inCodePage = false;
  uint64_t simplified = 0;  // characters made simplified (a GB2312 name)
  // Set when the name, converted, was longer than the name field and lost its end.
  bool cut = false;
};

// The name of a book of `codePage` in the environment's name charset; when that cannot hold
// it but the code page's charset can (a Chinese name under an English locale), in the code
// page's. TAVOLIN_NAME_CHARSET decides alone when set. A name that GB2312 is to carry and that
// holds Han characters GB2312 lacks is made simplified first, unless `mode` is never.
HandheldBookName BookNameForHandheld(const std::string& name, CodePage codePage,
                                     SimplifiedChinese mode = SimplifiedChinese::kAuto);

// A book's name field as UTF-8 for display, read back by the rule that wrote it (the file keeps
// no charset of its name): in the environment's name charset, or in the code page's charset
// when the name can only have been written in that (the locale's charset cannot read it, or
// cannot hold what it reads as there) and, where both readings can be, does not look misread
// in it (docs/names.md).
std::string BookNameToUtf8(const std::string& field, CodePage codePage);

// The handheld's file name made of a name-field name: "/", NUL and control bytes become "_",
// whatever the charset, so that the file lands in its folder and nowhere else.
std::string SafeHandheldFileName(const std::string& name);

// The file name (without ".tvl") a book named `name` gets on the handheld, in the charset
// BookNameForHandheld chooses: its name-field bytes made safe as SafeHandheldFileName makes
// them, and with "\ * ? : < > |" replaced by "-", since the handheld's file system is not known
// to take them (a "?" the charset put for a character it lacks included). The book's name field
// keeps them. A raw name charset keeps the bytes as they are.
HandheldBookName HandheldFileName(const std::string& name, CodePage codePage,
                                  SimplifiedChinese mode = SimplifiedChinese::kAuto);

}  // namespace tavolin
