#include "book/code_page_guess.h"

#include <iconv.h>
#include <strings.h>
#include <uchardet.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "book/binary_file.h"
#include "book/ebook_source.h"
#include "book/source_text.h"
#include "font/code_page_charset.h"

namespace tavolin {
namespace {

// The guess looks at the start of a text only: the script of a book does not change after its
// first megabyte, and the window guesses while the user waits. The detector gets less: on a
// real text it has its answer within some kilobytes, and on a text it cannot tell it would
// spend a tenth of a second on every further 256 KiB.
constexpr size_t kSampleBytes = 1 << 20;
constexpr size_t kDetectorBytes = 1 << 16;

const char* const kCodePageWords[] = {"latin1", "cyrillic", "gb2312", "latin2"};

std::string Word(CodePage codePage) {
  return codePage >= 0 && codePage <= 3 ? kCodePageWords[codePage] : std::to_string(codePage);
}

bool Is(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// The start of the file, up to kSampleBytes.
bool ReadSample(const std::string& path, std::string& sample, size_t limit = kSampleBytes) {
  int error = 0;
  UniqueFd fd = OpenRegularFileForReading(path, error);
  if (!fd.IsOpen()) return false;
  sample.resize(limit);
  const int64_t n = ReadAt(fd.Get(), 0, sample.data(), sample.size(), error);
  if (n < 0) return false;
  sample.resize(static_cast<size_t>(n));
  return true;
}

// The characters of `bytes` read as `encoding`, as far as they are valid.
std::u32string DecodeSample(const std::string& bytes, const std::string& encoding) {
  std::u32string chars;
  iconv_t cd = iconv_open("UTF-32LE", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return chars;
  std::string in = bytes;
  char* inPtr = in.data();
  size_t inLeft = in.size();
  std::vector<unsigned char> out(1 << 16);
  for (;;) {
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const int why = errno;
    for (size_t i = 0; i + 4 <= out.size() - outLeft; i += 4) {
      chars += static_cast<char32_t>(out[i] | out[i + 1] << 8 | out[i + 2] << 16 |
                                     static_cast<char32_t>(out[i + 3]) << 24);
    }
    if (rc != static_cast<size_t>(-1) || why != E2BIG) break;  // done, or as far as valid
  }
  iconv_close(cd);
  return chars;
}

struct Letters {
  uint64_t han = 0, cyrillic = 0, latin = 0;
  uint64_t onlyLatin1 = 0, onlyLatin2 = 0;  // Latin letters that one of the two sets lacks
};

Letters CountLetters(const std::u32string& chars) {
  Letters letters;
  std::unique_ptr<CCodePageCharset> latin1 = CCodePageCharset::Create(kLatin1);
  std::unique_ptr<CCodePageCharset> latin2 = CCodePageCharset::Create(kLatin2);
  for (char32_t c : chars) {
    if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c >= 0x20000 ||
        (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)) {
      ++letters.han;  // ideographs, and the punctuation and full-width forms of CJK texts
    } else if (c >= 0x0400 && c <= 0x04FF) {
      ++letters.cyrillic;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      ++letters.latin;
    } else if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
               (c >= 0x1E00 && c <= 0x1EFF) || c == 0x152 || c == 0x153) {
      ++letters.latin;
      const bool in1 = latin1 && latin1->Holds(c), in2 = latin2 && latin2->Holds(c);
      if (in1 && !in2) ++letters.onlyLatin1;
      if (in2 && !in1) ++letters.onlyLatin2;
    }
  }
  return letters;
}

void GuessFromLetters(const std::u32string& chars, CodePageGuess& guess) {
  const Letters n = CountLetters(chars);
  // A Han character carries about as much of a text as a word of three letters, so a Chinese
  // text full of Latin option names still counts as Chinese.
  const uint64_t han = 3 * n.han;
  const std::string of = "a " + guess.detected + " text of ";
  if (han > 0 && han >= n.cyrillic && han >= n.latin) {
    guess.codePage = kGb2312;
    guess.reason = of + "Chinese characters";
  } else if (n.cyrillic > 0 && n.cyrillic >= n.latin) {
    guess.codePage = kCyrillic;
    guess.reason = of + "Cyrillic letters";
  } else if (n.onlyLatin2 > n.onlyLatin1) {
    guess.codePage = kLatin2;
    guess.reason =
        of + "Latin letters that only Latin2 has (" + std::to_string(n.onlyLatin2) + " of them)";
  } else {
    guess.codePage = kLatin1;
    guess.reason = of + (n.latin > 0 ? "Latin letters" : "no letters of another script");
  }
}

// What a detector's answer means for a legacy text: the code page, and whether the text must
// be converted (an encoding that is not the code page's own).
struct LegacyRow {
  const char* detected;
  CodePage codePage;
  bool convert;
};
const LegacyRow kLegacy[] = {
    {"ASCII", kLatin1, false},         {"WINDOWS-1252", kLatin1, false},
    {"ISO-8859-1", kLatin1, false},    {"WINDOWS-1251", kCyrillic, false},
    {"KOI8-R", kCyrillic, true},       {"KOI8-U", kCyrillic, true},
    {"IBM866", kCyrillic, true},       {"ISO-8859-5", kCyrillic, true},
    {"MAC-CYRILLIC", kCyrillic, true}, {"IBM855", kCyrillic, true},
    {"WINDOWS-1250", kLatin2, false},  {"ISO-8859-2", kLatin2, true},
    {"GB18030", kGb2312, false},       {"GBK", kGb2312, false},
    {"GB2312", kGb2312, false},
};

const LegacyRow* FindLegacy(const std::string& detected) {
  for (const LegacyRow& row : kLegacy) {
    if (Is(detected, row.detected)) return &row;
  }
  return nullptr;
}

// Encodings of a script whose texts a book of that code page may come in, but which are not
// the code page's own: the detector's answer for them is worth a hint.
struct HintRow {
  CodePage codePage;
  const char* detected;
};
const HintRow kHints[] = {
    {kCyrillic, "KOI8-R"},     {kCyrillic, "KOI8-U"},       {kCyrillic, "IBM866"},
    {kCyrillic, "ISO-8859-5"}, {kCyrillic, "MAC-CYRILLIC"}, {kCyrillic, "IBM855"},
    {kLatin2, "ISO-8859-2"},   {kLatin2, "IBM852"},         {kLatin2, "MAC-CENTRALEUROPE"},
    {kGb2312, "BIG5"},         {kGb2312, "EUC-TW"},
};

// What the detector makes of `sample`; empty when it cannot tell.
std::string Detect(const std::string& sample) {
  if (sample.empty()) return std::string();
  uchardet_t detector = uchardet_new();
  if (!detector) return std::string();
  std::string answer;
  if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
    uchardet_data_end(detector);
    const char* charset = uchardet_get_charset(detector);
    if (charset) answer = charset;
  }
  uchardet_delete(detector);
  return answer;
}

// Whether every byte of 0x80 or more starts a pair of the GB2312 rows (a pair cut by the end
// of the sample counts as one).
bool AllGb2312Pairs(const std::string& sample) {
  for (size_t i = 0; i < sample.size(); ++i) {
    const auto lead = static_cast<uint8_t>(sample[i]);
    if (lead < 0x80) continue;
    if (i + 1 == sample.size()) break;
    if (!IsValidGb2312Pair(lead, static_cast<uint8_t>(sample[++i]))) return false;
  }
  return true;
}

}  // namespace

std::string DetectLegacyEncoding(const std::string& path) {
  std::string sample;
  if (!ReadSample(path, sample, kDetectorBytes)) return std::string();
  return Detect(sample);
}

CodePageGuess GuessCodePage(const std::string& path, const std::string& inputEncoding) {
  // An e-book is judged by the UTF-8 text that its build reads; its input encoding stays.
  CEbookSource ebook;
  if (ebook.Read(path, inputEncoding, nullptr) && ebook.IsEbook()) {
    CodePageGuess guess = GuessCodePage(ebook.TextPath(), "UTF-8");
    guess.inputEncoding = inputEncoding;
    guess.detected = EbookKindName(ebook.Kind());
    const std::string text = "a UTF-8 text";  // "an e-book (FB2) of Cyrillic letters"
    if (guess.reason.rfind(text, 0) == 0)
      guess.reason.replace(0, text.size(), "an e-book (" + guess.detected + ")");
    return guess;
  }
  CodePageGuess guess;
  guess.inputEncoding = inputEncoding;
  const bool isAuto = inputEncoding.empty() || Is(inputEncoding, kInputEncodingAuto);
  const bool isRaw = Is(inputEncoding, kInputEncodingRaw);

  // Named: the text is Unicode once read in that encoding.
  if (!isAuto && !isRaw) {
    std::string sample;
    if (!ReadSample(path, sample)) return guess;
    guess.readable = true;
    guess.detected = inputEncoding;
    GuessFromLetters(DecodeSample(sample, inputEncoding), guess);
    return guess;
  }

  const SourceTextSniff sniff = SniffSourceText(path);
  if (!sniff.readable) return guess;
  guess.readable = true;
  if (!sniff.encoding.empty()) {
    std::string sample;
    if (!ReadSample(path, sample)) {
      guess.readable = false;
      return guess;
    }
    guess.detected = sniff.encoding;
    GuessFromLetters(DecodeSample(sample.substr(sniff.bomLength), sniff.encoding), guess);
    if (isRaw) guess.reason += ", taken as it is";
    return guess;
  }
  if (!sniff.highBytes) {
    guess.detected = "ASCII";
    guess.codePage = kLatin1;
    guess.reason = "an ASCII text";
    return guess;
  }

  guess.detected = DetectLegacyEncoding(path);
  const LegacyRow* row = FindLegacy(guess.detected);
  if (!row) {
    guess.uncertain = true;
    guess.codePage = kLatin1;
    guess.reason = guess.detected.empty()
                       ? "the text's encoding could not be told; taken as it is"
                       : "the text looks like " + guess.detected +
                             ", which is none of the four code pages; taken as it is";
    return guess;
  }
  guess.codePage = row->codePage;
  const bool convert = row->convert && !isRaw && IsKnownInputEncoding(guess.detected);
  if (convert) guess.inputEncoding = guess.detected;
  guess.reason = "the text looks like " + guess.detected +
                 (convert ? ", converted from it" : ", taken as it is");
  return guess;
}

std::string RawTextHint(const std::string& path, CodePage codePage) {
  std::string sample;
  if (!ReadSample(path, sample, kDetectorBytes)) return std::string();
  // A text made of GB2312 pairs only is what a GB2312 book reads: the other encodings of its
  // script (BIG5, EUC-TW), and broken UTF-8, have bytes that pair up otherwise. The detector
  // is spared it, which on a text it cannot tell takes the longest.
  if (codePage == kGb2312 && AllGb2312Pairs(sample)) return std::string();
  const std::string detected = Detect(sample);
  if (detected.empty()) return std::string();
  if (Is(detected, "UTF-8")) {
    return path +
           " looks like UTF-8 text but is not valid UTF-8, so it is taken as it is; "
           "--input-encoding UTF-8 names the first byte that is wrong";
  }
  for (const HintRow& row : kHints) {
    if (row.codePage != codePage || !Is(detected, row.detected)) continue;
    const std::string own = codePage == kGb2312 ? "GB2312" : WindowsCodePageFor(codePage);
    return path + " looks like " + detected + " text, not " + own + " (" + Word(codePage) +
           "); it is taken as it is. --input-encoding " + detected + " converts it";
  }
  return std::string();
}

}  // namespace tavolin
