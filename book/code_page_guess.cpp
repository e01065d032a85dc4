#include "book/code_page_guess.h"

#include <strings.h>
#include <uchardet.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "book/text_chain.h"
#include "font/code_page_charset.h"
#include "font/han_simplifier.h"
#include "font/unicode_text.h"
#include "platform/binary_file.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

std::string Word(CodePage codePage) {
  const CodePageInfo* row = FindCodePage(codePage);
  return row ? row->word : std::to_string(codePage);
}

bool Is(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// The characters of `bytes` read as `encoding`, as far as they are valid.
std::u32string DecodeSample(std::string_view bytes, const std::string& encoding) {
  return TextCodec::Decoder(encoding).DecodeValid(std::string(bytes));
}

// The letters of a text by script, and how many of its letters of 0x80 and above each code
// page holds as they are.
struct Letters {
  uint64_t all = 0, latin = 0, cyrillic = 0, greek = 0, cjk = 0, kana = 0;
  std::map<int, uint64_t> other;  // by ICU script code
  // By code page.
  std::vector<uint64_t> held = std::vector<uint64_t>(CodePages().size());
  uint64_t unheldHan = 0;  // Han characters that GB2312 lacks
};

std::vector<std::unique_ptr<CCodePageCharset>> AllCharsets() {
  std::vector<std::unique_ptr<CCodePageCharset>> sets;
  for (const CodePageInfo& row : CodePages()) sets.push_back(CCodePageCharset::Create(row.value));
  return sets;
}

void CountHeld(const std::u32string& chars, Letters& letters) {
  const auto sets = AllCharsets();
  for (char32_t c : chars) {
    if (c < 0x80 || ScriptOfLetter(c) == LetterScript::kNone) continue;
    for (size_t cp = 0; cp < sets.size(); ++cp) letters.held[cp] += sets[cp] && sets[cp]->Holds(c);
    if (IsHanCharacter(c) && sets[kGb2312] && !sets[kGb2312]->Holds(c)) ++letters.unheldHan;
  }
}

Letters CountLetters(const std::u32string& chars) {
  Letters letters;
  for (char32_t c : chars) {
    int script = 0;
    switch (ScriptOfLetter(c, &script)) {
      case LetterScript::kNone:
        continue;
      case LetterScript::kLatin:
        ++letters.latin;
        break;
      case LetterScript::kCyrillic:
        ++letters.cyrillic;
        break;
      case LetterScript::kGreek:
        ++letters.greek;
        break;
      case LetterScript::kCjk:
        ++letters.cjk;
        letters.kana += IsKana(c);
        break;
      case LetterScript::kOther:
        ++letters.other[script];
        break;
    }
    ++letters.all;
  }
  CountHeld(chars, letters);
  return letters;
}

// For a text of a script that none of the four holds: the code page that holds most of its
// letters, counting traditional Chinese as it will be once made simplified.
CodePage MostHeld(const std::u32string& chars, Letters& letters) {
  if (letters.unheldHan > 0) {
    if (std::unique_ptr<CHanSimplifier> simplifier = CHanSimplifier::Create()) {
      std::string utf8, simplified;
      for (char32_t c : chars) AppendUtf8(c, utf8);
      if (simplifier->Convert(utf8, simplified)) {
        Letters after;
        CountHeld(DecodeSample(simplified, "UTF-8"), after);
        letters.held[kGb2312] = after.held[kGb2312];
      }
    }
  }
  CodePage best = kLatin1;
  for (CodePage cp : {kLatin2, kCyrillic, kGb2312}) {
    if (letters.held[cp] > letters.held[best]) best = cp;
  }
  return best;
}

void GuessFromLetters(std::u32string chars, CodePageGuess& guess) {
  const CComposer composer;
  if (composer.NeedsWork(chars.data(), chars.size())) chars = composer.Compose(chars);
  Letters n = CountLetters(chars);
  const char first = guess.detected.empty() ? 'x' : guess.detected[0];
  const bool vowel = first == 'A' || first == 'E' || first == 'I' || first == 'O';
  const std::string of = (vowel ? "an " : "a ") + guess.detected + " text of ";
  // The non-Latin script with the most letters, ties going to the first of this order.
  uint64_t most = n.cyrillic;
  LetterScript script = LetterScript::kCyrillic;
  if (n.greek > most) most = n.greek, script = LetterScript::kGreek;
  if (n.cjk > most) most = n.cjk, script = LetterScript::kCjk;
  int otherScript = 0;
  for (const auto& [code, count] : n.other) {
    if (count > most) most = count, script = LetterScript::kOther, otherScript = code;
  }
  // At least a tenth of the letters: an English poem with a Greek epigraph stays Latin.
  if (most == 0 || most * 10 < n.all) script = LetterScript::kLatin;
  // Of the code pages of the script, the one that holds most of the letters (ties: the first).
  const std::vector<CodePage> pages = CodePagesForScript(script);
  if (!pages.empty()) guess.codePage = pages[0];
  for (CodePage cp : pages) {
    if (n.held[cp] > n.held[guess.codePage]) guess.codePage = cp;
  }
  const std::string name = GetCodePageName(guess.codePage);
  switch (script) {
    case LetterScript::kCyrillic:
      guess.reason = of + "Cyrillic letters";
      break;
    case LetterScript::kGreek:
      guess.reason = of + "Greek letters, which " + name + " holds";
      break;
    case LetterScript::kCjk:
      guess.reason = of + (IsJapaneseByKana(n.all, n.kana)
                               ? "Japanese characters, whose kana " + name + " holds"
                               : "Chinese characters");
      break;
    case LetterScript::kOther:
      guess.codePage = MostHeld(chars, n);
      guess.lostScript = ScriptName(otherScript);
      guess.reason = of + guess.lostScript + " letters, a script the handheld cannot show; " +
                     (n.held[guess.codePage] > 0 ? Word(guess.codePage) + " holds most of them"
                                                 : "no code page holds them");
      break;
    default:
      if (guess.codePage != pages[0]) {
        guess.reason = of + "Latin letters, more of which " + name + " holds (" +
                       std::to_string(n.held[guess.codePage]) + " against " +
                       std::to_string(n.held[pages[0]]) + ")";
      } else {
        guess.reason = of + (n.latin > 0 ? "Latin letters" : "no letters of another script");
      }
  }
}

// Where the whole characters of `bytes` end when every pair among them is one of the set's;
// npos at the first pair that is not. A lead byte that ends `bytes` is left out.
size_t ValidPairsEnd(std::string_view bytes, const CharFramer& framer) {
  size_t end = 0;
  while (end < bytes.size()) {
    const FramedChar ch = framer.At(bytes, end);
    if (ch.cut) break;
    if (!ch.valid) return std::string_view::npos;
    end += ch.length;
  }
  return end;
}

// Encodings the detector does not tell apart from a sibling, read by the superset of both: a
// Ukrainian or Belarusian text in KOI8-U is often named KOI8-R, whose places for their letters
// hold box-drawing characters instead.
struct ReadAs {
  const char* detected;
  const char* superset;
};
const ReadAs kReadAs[] = {{"KOI8-R", "KOI8-RU"}, {"KOI8-U", "KOI8-RU"}};

// An ISO-8859 set has control codes at 0x80..0x9F, where its Windows sibling, which shares its
// letters elsewhere, has letters and punctuation (CP1250's š, ž and ť among them): a text that
// holds such bytes is in the sibling, whichever of the two the detector named.
struct Sibling {
  const char* iso;
  const char* windows;
};
const Sibling kWindowsSiblings[] = {{"ISO-8859-1", "WINDOWS-1252"},
                                    {"ISO-8859-2", "WINDOWS-1250"},
                                    {"ISO-8859-7", "WINDOWS-1253"},
                                    {"ISO-8859-9", "WINDOWS-1254"},
                                    {"ISO-8859-13", "WINDOWS-1257"}};

std::string WindowsSiblingOfC1Text(const std::string& detected, std::string_view sample) {
  const bool c1 = std::any_of(sample.begin(), sample.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 && byte <= 0x9F;
  });
  if (!c1) return detected;
  for (const Sibling& row : kWindowsSiblings) {
    if (Is(detected, row.iso)) return row.windows;
  }
  return detected;
}

std::string DecoderFor(const std::string& detected) {
  for (const ReadAs& row : kReadAs) {
    if (Is(detected, row.detected) && IsKnownInputEncoding(row.superset)) return row.superset;
  }
  return detected;
}

// A text that is no Unicode: the detector named its encoding; the code page's own is taken
// byte for byte, any other that iconv knows is converted (not with raw) and judged by its
// letters.
void GuessLegacy(const SourceText& source, std::string_view sample, bool isRaw,
                 CodePageGuess& guess) {
  guess.detected = source.detected;
  const std::string looks = "the text looks like " + guess.detected;
  for (const CodePageInfo& row : CodePages()) {
    const auto own = std::find_if(row.ownEncodings.begin(), row.ownEncodings.end(),
                                  [&](const char* name) { return Is(guess.detected, name); });
    if (own == row.ownEncodings.end()) continue;
    if (!row.framer.HasPairs() || source.onlyGb2312Pairs) {
      guess.codePage = row.value;
      guess.reason = looks + ", taken as it is";
      return;
    }
    guess.detected = "GB18030";  // GBK's pairs beyond the GB2312 rows: read by their superset
    break;
  }
  const bool unicode = guess.detected.rfind("UTF-", 0) == 0;  // broken Unicode: not guessed at
  if (guess.detected.empty() || unicode || !IsKnownInputEncoding(guess.detected)) {
    guess.uncertain = true;
    guess.codePage = kLatin1;
    guess.reason = guess.detected.empty()
                       ? "the text's encoding could not be told; taken as it is"
                       : looks + ", which is none of the four code pages; taken as it is";
    return;
  }
  const std::string decoder = DecoderFor(guess.detected);
  GuessFromLetters(DecodeSample(sample, decoder), guess);
  const std::string letters = guess.reason.substr(guess.reason.find(" text of ") + 9);
  if (!isRaw) guess.inputEncoding = decoder;
  const std::string as = decoder == guess.detected ? "" : " (read as " + decoder + ")";
  guess.reason = "the text looks like " + guess.detected +
                 (isRaw ? ", taken as it is: " : ", converted from it" + as + ": ") + letters;
}

// A book's text from a reader, UTF-8 by its making: judged by its letters, and named after its
// format ("an e-book (FB2) of Cyrillic letters").
CodePageGuess GuessBookText(const SourceText& source, std::string_view sample,
                            const std::string& inputEncoding) {
  CodePageGuess guess;
  guess.readable = true;
  guess.detected = "UTF-8";
  GuessFromLetters(DecodeSample(sample, "UTF-8"), guess);
  guess.inputEncoding = inputEncoding;
  guess.detected = source.format->name;
  const std::string text = "a UTF-8 text";
  if (guess.reason.rfind(text, 0) == 0)
    guess.reason.replace(0, text.size(), "an e-book (" + guess.detected + ")");
  return guess;
}

}  // namespace

std::string DetectEncoding(std::string_view sample) {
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
  return WindowsSiblingOfC1Text(answer, sample);
}

bool AllGb2312Pairs(std::string_view bytes) {
  return ValidPairsEnd(bytes, kGb2312Framer) != std::string_view::npos;
}

CodePageGuess GuessCodePage(const SourceText& source, std::string_view sample,
                            const std::string& inputEncoding) {
  // One that cannot be read has no guess (not readable): its build says what is wrong.
  if (!source.Readable() || !source.readFailure.empty()) return CodePageGuess{};
  if (source.IsBookText()) return GuessBookText(source, sample, inputEncoding);
  CodePageGuess guess;
  guess.readable = true;
  guess.inputEncoding = inputEncoding;
  const bool isRaw = IsRawInputEncoding(inputEncoding);
  // Named: the text is Unicode once read in that encoding.
  if (!IsAutoInputEncoding(inputEncoding) && !isRaw) {
    guess.detected = inputEncoding;
    GuessFromLetters(DecodeSample(sample, inputEncoding), guess);
    return guess;
  }
  if (!source.notText.empty()) {
    guess.uncertain = true;
    guess.reason = "not a text (" + source.notText + "), taken as it is";
    return guess;
  }
  const SourceTextSniff& sniff = source.sniff;
  if (!sniff.encoding.empty()) {
    guess.detected = sniff.encoding;
    GuessFromLetters(
        DecodeSample(sample.substr(std::min(sniff.bomLength, sample.size())), sniff.encoding),
        guess);
    if (isRaw) guess.reason += ", taken as it is";
    return guess;
  }
  if (!sniff.highBytes) {
    guess.detected = "ASCII";
    guess.codePage = kLatin1;
    guess.reason = "an ASCII text";
    return guess;
  }
  GuessLegacy(source, sample, isRaw, guess);
  return guess;
}

std::string RawTextHint(const SourceText& source, CodePage codePage) {
  // A text made of GB2312 pairs only is what a GB2312 book reads: the other encodings of its
  // script (BIG5, EUC-TW), and broken UTF-8, have bytes that pair up otherwise.
  if (FramerFor(codePage).HasPairs() && source.detectedSampleIsGb2312) return std::string();
  const std::string& detected = source.detected;
  const std::string& path = source.path;
  if (detected.empty()) return std::string();
  if (Is(detected, "UTF-8")) {
    return path +
           " looks like UTF-8 text but is not valid UTF-8, so it is taken as it is; "
           "--input-encoding UTF-8 names the first byte that is wrong";
  }
  const CodePageInfo* row = FindCodePage(codePage);
  if (!row) return std::string();
  for (const char* other : row->scriptEncodings) {
    if (!Is(detected, other)) continue;
    return path + " looks like " + detected + " text, not " + row->charsetName + " (" + row->word +
           "); it is taken as it is. --input-encoding " + detected + " converts it";
  }
  return std::string();
}

}  // namespace tavolin
