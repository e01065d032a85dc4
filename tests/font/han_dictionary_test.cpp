// Our t2s pass against OpenCC's own library, the reference it must equal character for
// character: on Debian's traditional-Chinese manual pages and translations, on every entry of
// the dictionaries alone, cut short and run into its neighbours, and on texts made of pieces
// of phrases to trip the longest-match rule; then the rules themselves on small dictionaries.
#include "font/han_dictionary.h"

#include <gtest/gtest.h>
#include <opencc/opencc.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tavolin {
namespace {

class Opencc {
 public:
  Opencc() : handle_(opencc_open(OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP)) {}
  ~Opencc() {
    if (IsOpen()) opencc_close(handle_);
  }
  Opencc(const Opencc&) = delete;
  Opencc& operator=(const Opencc&) = delete;
  bool IsOpen() const { return handle_ != reinterpret_cast<opencc_t>(-1); }
  std::string Convert(const std::string& text) const {
    char* converted = opencc_convert_utf8(handle_, text.data(), text.size());
    if (!converted) return "(OpenCC failed: " + std::string(opencc_error()) + ")";
    std::string out(converted);
    opencc_convert_utf8_free(converted);
    return out;
  }

 private:
  opencc_t handle_;
};

const HanDictionary& T2s() {
  std::string failure;
  const HanDictionary* dictionary = HanDictionary::TraditionalToSimplified(&failure);
  if (!dictionary) ADD_FAILURE() << failure;
  static const auto empty = HanDictionary::FromText("", "");
  return dictionary ? *dictionary : *empty;
}

std::string Ours(const HanDictionary& dictionary, const std::string& text) {
  std::string out;
  if (!dictionary.Convert(text, out)) return "(refused)";
  return out;
}

// Where two conversions part, with the text around it, for a failure message.
std::string Parting(const std::string& text, const std::string& ours, const std::string& theirs) {
  const size_t at =
      std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end()).first - ours.begin();
  const size_t from = at < 40 ? 0 : at - 40;
  return "at byte " + std::to_string(at) + ": source \"" + text.substr(from, 120) +
         "\"\n  ours   \"" + ours.substr(from, 120) + "\"\n  OpenCC \"" + theirs.substr(from, 120) +
         "\"";
}

// Compares the two on each text; `name` says which text failed.
void ExpectSameAsOpencc(const Opencc& opencc, const std::string& name, const std::string& text) {
  const std::string ours = Ours(T2s(), text);
  const std::string theirs = opencc.Convert(text);
  EXPECT_TRUE(ours == theirs) << name << " " << Parting(text, ours, theirs);
}

std::string Gunzip(const std::filesystem::path& path) {
  std::string text;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return text;
  char buffer[1 << 16];
  for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  gzclose(file);
  return text;
}

// The translations of a gettext catalogue, a line each.
std::string Translations(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string mo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto word = [&mo](size_t at) {
    uint32_t w = 0;
    if (at + 4 <= mo.size()) std::memcpy(&w, mo.data() + at, 4);
    return w;
  };
  std::string text;
  if (mo.size() < 20 || word(0) != 0x950412de) return text;  // catalogues of this machine's order
  const uint32_t count = word(8), table = word(16);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = word(table + 8 * i), offset = word(table + 8 * i + 4);
    if (offset <= mo.size() && length <= mo.size() - offset)
      text += mo.substr(offset, length) + "\n";
  }
  return text;
}

TEST(HanDictionary, SameAsOpenccOnTheTraditionalChineseOfDebian) {
  const Opencc opencc;
  ASSERT_TRUE(opencc.IsOpen());
  int pages = 0;
  const std::filesystem::path manuals = "/usr/share/man/zh_TW";
  if (std::filesystem::is_directory(manuals)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(manuals)) {
      if (entry.path().extension() != ".gz") continue;
      ExpectSameAsOpencc(opencc, entry.path().string(), Gunzip(entry.path()));
      ++pages;
    }
  }
  ASSERT_GT(pages, 500) << manuals << " lacks the traditional-Chinese manual pages of "
                        << "manpages-zh (bash scripts/setup installs it)";
  // Whatever translations into traditional Chinese the machine's packages carry.
  for (const char* language : {"zh_TW", "zh_HK"}) {
    const std::filesystem::path dir = std::filesystem::path("/usr/share/locale") / language;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      if (entry.path().extension() == ".mo")
        ExpectSameAsOpencc(opencc, entry.path().string(), Translations(entry.path()));
  }
}

// The keys of a dictionary text, in its order.
std::vector<std::string> Keys(std::string_view dictionary) {
  std::vector<std::string> keys;
  for (size_t start = 0; start < dictionary.size();) {
    size_t end = dictionary.find('\n', start);
    if (end == std::string_view::npos) end = dictionary.size();
    const std::string_view line = dictionary.substr(start, end - start);
    if (!line.empty()) keys.emplace_back(line.substr(0, line.find('\t')));
    start = end + 1;
  }
  return keys;
}

// The first `count` characters of a UTF-8 text and the rest.
std::string Head(const std::string& text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) do
      ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
  return text.substr(0, i);
}
size_t Length(const std::string& text) {
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

TEST(HanDictionary, SameAsOpenccOnEveryEntryAloneCutAndRunIntoOthers) {
  const Opencc opencc;
  ASSERT_TRUE(opencc.IsOpen());
  const std::vector<std::string> phrases = Keys(kTsPhraseDictionary);
  const std::vector<std::string> characters = Keys(kTsCharacterDictionary);
  ASSERT_GT(phrases.size(), 100u);
  ASSERT_GT(characters.size(), 3000u);
  for (size_t i = 0; i < phrases.size(); ++i) {
    const std::string& phrase = phrases[i];
    const std::string& next = phrases[(i + 1) % phrases.size()];
    const std::string& before = phrases[(i + phrases.size() - 1) % phrases.size()];
    // Alone, cut by the end of the text, overlapping its neighbours, at a line end.
    for (const std::string& text :
         {phrase, Head(phrase, Length(phrase) - 1), phrase + next,
          before + phrase.substr(Head(phrase, 1).size()), Head(before, Length(before) - 1) + phrase,
          phrase + "\r\n" + next, characters[i] + phrase + characters[i + 1]})
      ExpectSameAsOpencc(opencc, "phrase " + phrase, text);
  }
  std::string all;
  for (const std::string& c : characters) {
    ExpectSameAsOpencc(opencc, "character " + c, c);
    all += c;
  }
  ExpectSameAsOpencc(opencc, "every character in a row", all);
}

// A text of pieces that tend to start, end and overlap phrases: phrases whole and in parts,
// characters of both dictionaries and their simplified forms, other characters of the BMP and
// beyond, and line ends; it ends wherever the last piece does.
std::string Tangle(std::mt19937& random, const std::vector<std::string>& phrases,
                   const std::vector<std::string>& characters, size_t pieces) {
  static const char* const kOthers[] = {"\n",
                                        "\r\n",
                                        " ",
                                        "a1",
                                        "\xEF\xBC\x8C",
                                        "\xE3\x80\x82",
                                        "\xE3\x81\x8B",
                                        "\xC3\xA9",
                                        "\xF0\x9F\x98\x80",
                                        "\xF0\xA0\x80\x80",
                                        "\xE4\xB8\x80"};
  auto pick = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  std::string text;
  for (size_t i = 0; i < pieces; ++i) {
    const size_t kind = pick(10);
    if (kind < 3) {
      const std::string& phrase = phrases[pick(phrases.size())];
      const size_t length = Length(phrase), from = pick(length);
      const std::string tail = phrase.substr(Head(phrase, from).size());
      text += Head(tail, 1 + pick(length - from));
    } else if (kind < 5) {
      text += phrases[pick(phrases.size())];
    } else if (kind < 8) {
      text += characters[pick(characters.size())];
    } else if (kind < 9) {
      text += Ours(T2s(), characters[pick(characters.size())]);
    } else {
      text += kOthers[pick(std::size(kOthers))];
    }
  }
  return text;
}

TEST(HanDictionary, SameAsOpenccOnTextsMadeOfPiecesOfPhrases) {
  const Opencc opencc;
  ASSERT_TRUE(opencc.IsOpen());
  const std::vector<std::string> phrases = Keys(kTsPhraseDictionary);
  const std::vector<std::string> characters = Keys(kTsCharacterDictionary);
  std::mt19937 random(35);
  for (int i = 0; i < 200; ++i)
    ExpectSameAsOpencc(opencc, "text " + std::to_string(i),
                       Tangle(random, phrases, characters, 1 + i * 20));
}

TEST(HanDictionary, PhrasesBeforeCharactersOtherTextKeptInvalidUtf8Refused) {
  const std::string refused = "(refused)";
  const struct {
    const char* name;
    std::string text;
    std::string converted;
  } cases[] = {
      {"a name that stays", "乾隆", "乾隆"},
      {"a phrase", "乾燥", "干燥"},
      {"characters", "說明書", "说明书"},
      {"the character alone", "乾", "干"},
      {"a phrase cut by the end of the text", "乾隆年間乾", "乾隆年间干"},
      {"a line end between", "乾\n隆", "干\n隆"},
      {"ASCII, Latin, kana, beyond the BMP", "cat(1) caf\xC3\xA9 かな \xF0\x9F\x98\x80\r\n",
       "cat(1) caf\xC3\xA9 かな \xF0\x9F\x98\x80\r\n"},
      {"NUL bytes kept", std::string("說\0明", 7), std::string("说\0明", 7)},
      {"empty", "", ""},
      {"stray continuation byte", "說\x80", refused},
      {"byte FF", "\xFF說", refused},
      {"a surrogate", "\xED\xA0\x80說", refused},
      {"an overlong slash", "\xC0\xAF", refused},
      {"a sequence cut by the end", "說\xE6\x98", refused},
  };
  for (const auto& c : cases) EXPECT_EQ(Ours(T2s(), c.text), c.converted) << c.name;
}

TEST(HanDictionary, LongestPhraseFirstFormAndTheKeyLengthDecidesWhereToGoOn) {
  // 甲乙 and 乙丙 overlap; 甲乙丙 is the longer of two phrases that start the same; 丁戊 has a
  // form shorter than its key; 乙 has two forms; 甲乙 is given twice.
  const auto dictionary =
      HanDictionary::FromText("甲乙\t一二\n乙丙\t六七\n甲乙丙\t三四五\n丁戊\t八\n甲乙\t九九\n",
                              "甲\t子\n乙\t丑 寅\n丙\t卯\n", nullptr);
  ASSERT_TRUE(dictionary);
  const struct {
    const char* text;
    const char* converted;
  } cases[] = {
      {"甲乙丙丁", "三四五丁"},
      {"甲乙丁", "一二丁"},
      {"乙丙甲", "六七子"},
      {"甲丙", "子卯"},
      {"甲乙", "一二"},
      {"乙", "丑"},
      {"丁戊甲", "八子"},
      {"丁", "丁"},
      {"x甲乙丙y\n乙丙", "x三四五y\n六七"},
      {"甲甲乙丙丙", "子三四五卯"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ours(*dictionary, c.text), c.converted) << c.text;
}

TEST(HanDictionary, LinesThatDoNotReadAreNamed) {
  const struct {
    const char* phrases;
    const char* characters;
    const char* failure;
  } cases[] = {
      {"甲乙\t一二\n甲乙\n", "", "line 2 of the phrase dictionary does not read"},
      {"甲乙\t\n", "", "line 1 of the phrase dictionary does not read"},
      {"ab\tcd\n", "", "line 1 of the phrase dictionary does not read"},
      {"\xE7\x94\xB2\xFF\t一\n", "", "line 1 of the phrase dictionary does not read"},
      {"", "甲\t子\n\n甲乙\t子\n", "line 3 of the character dictionary does not read"},
      {"", "甲\t子丑\n", "line 1 of the character dictionary does not read"},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_FALSE(HanDictionary::FromText(c.phrases, c.characters, &failure)) << c.failure;
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
}  // namespace tavolin
