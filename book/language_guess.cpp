#include "book/language_guess.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/code_page_charset.h"
#include "font/unicode_text.h"

namespace tavolin {

namespace {

struct LanguageWords {
  const char* language;
  // The code pages whose letters write it.
  bool latin1, cyrillic, latin2;
  const char32_t* words;  // space-separated, lowercase
};

// Frequent words of each language, chosen so that neighbours differ: Danish "af", "jeg" against
// Norwegian "av", "ikke" and Swedish "och", "att"; Czech "jsem" against Slovak "som", "sa".
const LanguageWords kLanguages[] = {
    {"en", true, false, true, U"the and of to is that it was with for you he his not are this"},
    {"de", true, false, true,
     U"der die und das ist nicht ich sie mit den ein eine auf sich auch dem"},
    {"fr", true, false, false, U"le la les et est une des que qui dans pas pour sur il elle du au"},
    {"es", true, false, false, U"el los las que y es una por con para del como pero más se lo"},
    {"it", true, false, false,
     U"il che di è non una per sono gli della con anche più ma questo nel"},
    {"pt", true, false, false, U"o os que não uma com para é dos das mais como ao seu ela foi"},
    {"nl", true, false, false, U"de het een en van is niet dat op te zijn met voor ik je maar"},
    {"da", true, false, false, U"og det at en er til på ikke der med som jeg har af for var"},
    {"sv", true, false, false, U"och att det som är en på för med inte jag har av till den var"},
    {"nb", true, false, false, U"og det er som på ikke jeg til med har av for en var å seg"},
    {"ca", true, false, false, U"el els les que i és una per amb no del com però més dels al"},
    {"pl", false, false, true, U"i w się nie na że jest to z do jak ale co tak jego przez"},
    {"cs", false, false, true, U"a je se na že to v s jsem ale jak by tak jeho které už"},
    {"sk", false, false, true, U"a je sa na že to v s som ale ako by tak jeho ktoré už"},
    {"hu", false, false, true, U"a az és hogy nem is egy meg van csak de már volt mint még ez"},
    {"ro", false, false, true, U"şi și de în la cu nu că pe o un este mai din care sunt ce"},
    {"hr", false, false, true, U"i je u se na da su za od ne kao ali što sam bi koji"},
    {"sl", false, false, true, U"in je se na da za so ne pa tudi kot ki bi sem od z"},
    {"ru", false, true, false, U"и в не на что он я с как это по но его она все так"},
    {"uk", false, true, false, U"і в не на що він я з як це та але його вона до від"},
    {"be", false, true, false, U"і ў не на што ён я з як гэта па але яго яна да ад"},
    {"bg", false, true, false, U"и в не на че се да е за от той с като но я по"},
};

// Fewer hits than this say nothing.
constexpr int kLeastHits = 5;

bool Writes(const LanguageWords& language, CodePage codePage) {
  return (codePage == kLatin1 && language.latin1) || (codePage == kCyrillic && language.cyrillic) ||
         (codePage == kLatin2 && language.latin2);
}

// Each word, with the languages (by index in kLanguages) that count it.
std::unordered_map<std::u32string, std::vector<size_t>> WordTable(CodePage codePage) {
  std::unordered_map<std::u32string, std::vector<size_t>> table;
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    if (!Writes(kLanguages[i], codePage)) continue;
    std::u32string_view words = kLanguages[i].words;
    while (!words.empty()) {
      const size_t space = words.find(U' ');
      table[std::u32string(words.substr(0, space))].push_back(i);
      words = space == std::u32string_view::npos ? U"" : words.substr(space + 1);
    }
  }
  return table;
}

}  // namespace

std::string GuessLanguage(std::string_view text, CodePage codePage) {
  if (FramerFor(codePage).HasPairs()) return "";
  const std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(codePage);
  if (!charset) return "";
  const auto table = WordTable(codePage);
  std::vector<int> hits(std::size(kLanguages), 0);
  std::u32string word;
  auto count = [&] {
    if (const auto found = table.find(word); found != table.end())
      for (const size_t language : found->second) ++hits[language];
    word.clear();
  };
  for (const char byte : text.substr(0, kLanguageSampleSize)) {
    const char32_t c = charset->Decode(static_cast<uint8_t>(byte));
    if (ScriptOfLetter(c) != LetterScript::kNone)
      word += LowerCase(c);
    else
      count();
  }
  count();
  size_t best = 0;
  for (size_t i = 1; i < hits.size(); ++i)
    if (hits[i] > hits[best]) best = i;
  return hits[best] >= kLeastHits ? kLanguages[best].language : "";
}

}  // namespace tavolin
