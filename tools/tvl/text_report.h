// What tvl build, text, render and send say on stderr about how a book's source text was taken:
// the guessed code page, the characters the code page could not hold, and the hint that a raw
// text looks like another encoding of its script.
#pragma once

#include <string>
#include <vector>

#include "book/code_page_guess.h"
#include "book/text_chain.h"
#include "book/typeset_stage.h"
#include "model/book_entry.h"
#include "model/font_catalog.h"
#include "tools/tvl/arguments.h"

namespace tavolin::tvl {

// "code page gb2312 for FILE: a UTF-8 text of Chinese characters"; a weak guess starts with
// "warning: ".
std::string GuessLine(const std::string& sourcePath, const CodePageGuess& guess);

// Why a command refuses its TEXT before anything is made of it: a file that is no text, when its
// code page is chosen for it (`codePage` auto, as it is without --codepage) and it is read with
// the input encoding auto; the line says how to take its bytes all the same. Empty when the
// command goes on.
std::string RefusedText(const SourceText& source, const CodePageArgument& codePage);

// The book a command makes of its TEXT, examined as `source`: the code page (the guess, said on
// stderr as "tvl COMMAND: ..." unless `sayTheGuess` is false, when one was asked for), the input
// encoding, --name, --family, --font, --reflow and --simplified, completed as a new book of the
// window is; a --family or --font given alone and a --name the name field cuts are warned of.
// What it cannot complete (an unreadable text, a code page without a font) the build itself
// reports.
CBookEntry TextBookEntry(const Arguments& args, CodePageArgument codePage,
                         std::string inputEncoding, SourceText source, const CFontCatalog& catalog,
                         bool sayTheGuess = true);

// The lines after the build of `book`: what reading an e-book warned of, how many characters
// were made simplified, how many became stand-ins and where the first is (a warning naming the
// script when the guess found one the handheld cannot show), that a file which is no text was
// built all the same, and, for a text taken raw under auto whose code page was not guessed,
// the hint. `guessed`: whether its code page was guessed.
std::vector<std::string> SourceTextLines(const CBookEntry& book, const SourceTextResult& result,
                                         bool guessed);

// For a book built with `typeset`: what typesetting changed, the language it hyphenated in and
// how that was found, and a warning when no word could be split (no language found, or no
// dictionary for it).
std::vector<std::string> TypesetLines(const CBookEntry& book, const TypesetReport& report);

}  // namespace tavolin::tvl
