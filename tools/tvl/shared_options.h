// The options that several commands take, each declared once: build, text, render and send
// include the ones they take, and every command reads an option through its declaration
// (`args.Value(kNameOption)`), never by its name typed again. A command whose help says more, or
// less, of an option includes it WithHelp; its name, value and action stay the declaration's.
#pragma once

#include "tools/tvl/arguments.h"

namespace tavolin::tvl {

extern const Option kOutputOption;         // -o, --output FILE
extern const Option kCodePageOption;       // --codepage CP
extern const Option kInputEncodingOption;  // --input-encoding ENC
extern const Option kReflowOption;         // --reflow
extern const Option kSimplifiedOption;     // --simplified WHEN
extern const Option kTypesetOption;        // --typeset
// --language LL, the language --typeset hyphenates in: a language tag (it names a dictionary
// file), and with --typeset only; else a usage error.
extern const Option kLanguageOption;
extern const Option kFamilyOption;  // --family FAMILY
extern const Option kFontOption;    // --font NAME
extern const Option kNameOption;    // --name NAME
// --font-dir DIR: before the command runs, the value must name a directory, which becomes the
// one font folder; else the command fails with exit status 2 for an empty value, 1 for a path
// that is missing, no directory, or links in a circle.
extern const Option kFontDirOption;
extern const Option kFromOption;  // --from FILE, a font maker's source

// `option` with another help text ("" shares the entry of the option after it).
Option WithHelp(Option option, const char* help);

// -o/--output, the file a command writes; given at most once, since a second one would
// silently win over the first. `value` and `label` as in Option.
Option OutputFileOption(const char* value, const char* help, const char* label = nullptr);

// The --input-encoding that `args` gives, "auto" when none; nothing, with the usage error's words
// in *failure, for a value that names no encoding.
std::optional<std::string> InputEncodingOption(const Arguments& args, std::string* failure);

// The --codepage that `args` gives, auto when none; nothing, with the usage error's words in
// *failure, for a value that names no code page.
std::optional<CodePageArgument> CodePageOption(const Arguments& args, std::string* failure);

// The --simplified that `args` gives (auto, always or never), auto when none; nothing, with the
// usage error's words in *failure, for another value.
std::optional<SimplifiedChinese> SimplifiedOption(const Arguments& args, std::string* failure);

}  // namespace tavolin::tvl
