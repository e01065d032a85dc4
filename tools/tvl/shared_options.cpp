#include "tools/tvl/shared_options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "book/hyphenator.h"
#include "font/font_registry.h"
#include "platform/text_codec.h"

namespace tavolin::tvl {
namespace {

std::optional<int> ApplyFontDir(const Arguments& args) {
  const std::string dir = args.Value(kFontDirOption);
  // An empty path would make every font name a path from the root directory.
  if (dir.empty()) return UsageError(args, "--font-dir needs a directory, not an empty value");
  struct stat st {};
  const int error = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (error != 0) return WorkFailed(args, "--font-dir " + dir + ": " + std::strerror(error));
  SetFontDirectory(dir);
  return std::nullopt;
}

// A language tag goes into the path of a dictionary file: nothing else may.
std::optional<int> ApplyLanguage(const Arguments& args) {
  const std::string language = args.Value(kLanguageOption);
  if (!IsLanguageTag(language))
    return UsageError(
        args, "--language takes a language tag such as de, ru or pt_BR, not \"" + language + "\"");
  if (!args.Flag(kTypesetOption))
    return UsageError(args,
                      "--language names the language --typeset hyphenates in; give "
                      "--typeset too");
  return std::nullopt;
}

}  // namespace

const Option kOutputOption = {.name = "--output", .alias = "-o", .value = "FILE", .once = true};

const Option kCodePageOption = {
    .name = "--codepage",
    .value = "CP",
    .help =
        "the book's code page: latin1 or 0 (Windows CP1252), cyrillic or\n"
        "1 (CP1251), gb2312 or 2 (the GB2312 characters of CP936), latin2\n"
        "or 3 (CP1250); or auto (the default): chosen by the script of\n"
        "the text's letters, and said on stderr"};

const Option kInputEncodingOption = {
    .name = "--input-encoding",
    .value = "ENC",
    .help =
        "how INPUT is read: auto (the default), raw, or any encoding iconv\n"
        "knows (UTF-8, UTF-16, GBK, GB18030, BIG5, KOI8-R, CP866,\n"
        "ISO-8859-2, ...; see iconv -l)"};

const Option kReflowOption = {
    .name = "--reflow",
    .help =
        "join the lines of a hard-wrapped text into paragraphs, so that\n"
        "the handheld breaks them at its screen width: a blank line or an\n"
        "indented line starts a paragraph; without it, a text that looks\n"
        "wrapped is named in a hint on stderr"};

const Option kSimplifiedOption = {
    .name = "--simplified",
    .value = "WHEN",
    .help =
        "for a GB2312 book: auto (the default) makes a converted text\n"
        "simplified (OpenCC t2s) when it holds Han characters GB2312\n"
        "lacks, always whenever it is converted, never not at all"};

const Option kTypesetOption = {
    .name = "--typeset",
    .help =
        "set the pages as a typesetter would: a space that would wrap to a\n"
        "line's start becomes a line end; in GB2312 no line starts with a\n"
        "closing mark or ends with an opening one; words of other books are\n"
        "hyphenated (Debian's hyphen-* dictionaries). Only line ends,\n"
        "spaces and hyphens change"};

const Option kLanguageOption = {
    .name = "--language",
    .value = "LL",
    .help =
        "the language --typeset hyphenates in (en, de, ru, pt_BR, ...;\n"
        "default: found from the text's most frequent words)",
    .once = true,
    .apply = ApplyLanguage};

const Option kFamilyOption = {.name = "--family",
                              .value = "FAMILY",
                              .help = "font family (QZInternal, Rom, GB2312X16, QZExternal)"};

const Option kFontOption = {.name = "--font",
                            .value = "NAME",
                            .help =
                                "font of the family; with neither of --family and --font, or\n"
                                "only one (a warning says so), both become the code page's\n"
                                "default"};

const Option kNameOption = {.name = "--name",
                            .value = "NAME",
                            .help =
                                "book name on the handheld (default: the file name without its\n"
                                "extension, an e-book's title); at most 18 bytes in the name\n"
                                "charset of LANG or TAVOLIN_NAME_CHARSET (in the code page's\n"
                                "when LANG's cannot hold it; a longer one is cut, with a\n"
                                "warning), see docs/names.md"};

const Option kFontDirOption = {.name = "--font-dir",
                               .value = "DIR",
                               .help =
                                   "the one font folder to read (default: those that exist of\n"
                                   "./font, ~/.local/share/tavolin/font and the installation's,\n"
                                   "the first that holds a font file winning; see 'tvl fonts')",
                               .apply = ApplyFontDir};

const Option kFromOption = {.name = "--from", .value = "FILE"};

Option WithHelp(Option option, const char* help) {
  option.help = help;
  return option;
}

Option OutputFileOption(const char* value, const char* help, const char* label) {
  Option option = WithHelp(kOutputOption, help);
  option.value = value;
  option.label = label;
  return option;
}

std::optional<std::string> InputEncodingOption(const Arguments& args, std::string* failure) {
  if (!args.Has(kInputEncodingOption)) return std::string(kInputEncodingAuto);
  const std::string value = args.Value(kInputEncodingOption);
  std::optional<std::string> parsed = ParseInputEncoding(value);
  if (!parsed && failure)
    *failure =
        "unknown input encoding " + value + " (auto, raw or an encoding iconv knows: iconv -l)";
  return parsed;
}

std::optional<CodePageArgument> CodePageOption(const Arguments& args, std::string* failure) {
  if (!args.Has(kCodePageOption)) return CodePageArgument{.guess = true};
  std::optional<CodePageArgument> parsed = ParseCodePageArgument(args.Value(kCodePageOption));
  if (!parsed && failure) *failure = "unknown code page " + args.Value(kCodePageOption);
  return parsed;
}

std::optional<SimplifiedChinese> SimplifiedOption(const Arguments& args, std::string* failure) {
  SimplifiedChinese mode = SimplifiedChinese::kAuto;
  if (!args.Has(kSimplifiedOption)) return mode;
  if (ParseSimplifiedChinese(args.Value(kSimplifiedOption), mode)) return mode;
  if (failure)
    *failure = "--simplified is auto, always or never, not " + args.Value(kSimplifiedOption);
  return std::nullopt;
}

}  // namespace tavolin::tvl
