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

#include "font/code_page.h"

namespace tavolin {

struct CodePageGuess {
  bool readable = false;
  CodePage codePage = kLatin1;
  // What to read the text as for that code page: the input encoding that was given, or, for a
  // legacy text under "auto", the encoding it is converted from.
  std::string inputEncoding;
  // What the text was found to be: "UTF-8", "UTF-16LE", "KOI8-R", "ASCII", ...; empty when the
  // detector could not tell.
  std::string detected;
  // Which code page and why, in one line ("gb2312: a UTF-8 text of Chinese characters").
  std::string reason;
  // Set when the guess is a weak one (the detector gave no answer, or an encoding of no
  // script of the four): the text is taken raw as Latin1.
  bool uncertain = false;
  // The script that decided when the handheld cannot show it ("Hangul", "Arabic"): the code
  // page is the one that holds most of the text's letters, and the rest is lost.
  std::string lostScript;
};

// Guesses the code page of the text at `path`, read as `inputEncoding` ("auto", "raw" or an
// encoding name). With "raw" the code page is still guessed, but nothing is to be converted.
CodePageGuess GuessCodePage(const std::string& path, const std::string& inputEncoding);

// For a book of `codePage` whose text is taken raw: when the detector finds the text to be in
// another encoding of the same script (KOI8-R for a Cyrillic book, ISO-8859-2 for a Latin2
// one, BIG5 for a GB2312 one), or to be UTF-8 that is not valid, one line saying so and naming
// the option that converts it; empty otherwise.
std::string RawTextHint(const std::string& path, CodePage codePage);

// What the detector makes of the start of the text at `path` (up to 64 KiB): an encoding name
// as it spells it ("WINDOWS-1251", "KOI8-R", "GB18030", "ASCII", ...), empty when it cannot
// tell or the file cannot be read.
std::string DetectLegacyEncoding(const std::string& path);

}  // namespace tavolin
