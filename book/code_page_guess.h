// The code page a source text asks for, guessed from the text, and the hint that a raw text
// seems to be in another encoding of its book's script.
//
// A Unicode text (a byte-order mark, valid UTF-8, or any text read in an encoding named by the
// user) is judged by its letters: Han characters give GB2312, Cyrillic letters Cyrillic, Latin
// letters Latin2 when letters only Latin2 has (ř ě ů ł ő ...) outnumber those only Latin1 has,
// else Latin1. Any other text is given to the character-set detector, whose answer names the
// code page and, for an encoding of the same script that is not the code page's own (KOI8-R,
// CP866, ISO-8859-2, ...), the encoding to convert from.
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
