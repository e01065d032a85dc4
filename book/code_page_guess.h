// The code page a source text asks for, guessed from the text, and the hint that a raw text
// seems to be in another encoding of its book's script.
//
// A Unicode text (a byte-order mark, UTF-16 without one, valid UTF-8, ISO-2022, or any text
// read in an encoding named by the user) is judged by its letters. Any other text is given to
// the character-set detector: a text in the code page's own encoding (CP1252 or ISO-8859-1,
// CP1251, CP1250, GB2312 rows only) is taken as it is; any other encoding that iconv knows is
// converted from and judged by its letters.
//
// The letters (general category L) are counted by script, Han, kana and Bopomofo as one (CJK).
// The non-Latin script with the most letters decides when it has a tenth of them (ties:
// Cyrillic, Greek, CJK, other): Cyrillic gives Cyrillic; Greek and CJK give GB2312, which holds
// the Greek alphabet and the kana; another script gives the code page that holds most of the
// letters of 0x80 and above. Otherwise the text is Latin: Latin2 when it holds more of those
// letters than Latin1, else Latin1.
#pragma once

#include <string>
#include <string_view>

#include "font/code_page.h"
#include "model/source_text.h"  // CodePageGuess, SourceText

namespace tavolin {

// The guess looks at the start of a text only: the script of a book does not change after its
// first megabyte, and the window guesses while the user waits. The detector gets less: on a
// real text it has its answer within some kilobytes, and on a text it cannot tell it would
// spend a tenth of a second on every further 256 KiB.
inline constexpr size_t kGuessSampleBytes = 1 << 20;
inline constexpr size_t kDetectorSampleBytes = 1 << 16;

// The code page of the text that `source` describes, read as `inputEncoding` ("auto", "raw" or
// an encoding name), from what its examination found and `sample`, the first
// kGuessSampleBytes of its text (of a book's text when a reader gives one). With "raw" the code
// page is still guessed, but nothing is to be converted. Not readable for a source that cannot
// be read.
CodePageGuess GuessCodePage(const SourceText& source, std::string_view sample,
                            const std::string& inputEncoding);

// For a book of `codePage` whose text is taken raw: when the detector found the text to be in
// another encoding of the same script (KOI8-R for a Cyrillic book, ISO-8859-2 for a Latin2
// one, BIG5 for a GB2312 one), or to be UTF-8 that is not valid, one line saying so and naming
// the option that converts it; empty otherwise.
std::string RawTextHint(const SourceText& source, CodePage codePage);

// What the detector makes of `sample`: an encoding name as it spells it ("WINDOWS-1251",
// "KOI8-R", "GB18030", "ASCII", ...), empty when it cannot tell. An ISO-8859 set named for a
// sample holding bytes 0x80..0x9F, its control codes, is given as its Windows sibling
// ("WINDOWS-1250" for "ISO-8859-2").
std::string DetectEncoding(std::string_view sample);

// Whether every byte of 0x80 or more starts a pair of the GB2312 rows (a pair cut by the end
// of the bytes counts as one).
bool AllGb2312Pairs(std::string_view bytes);

}  // namespace tavolin
