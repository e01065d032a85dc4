// The language of a book's text, for its hyphenation: told by the short words that are most
// frequent in each language (articles, conjunctions, prepositions, pronouns), counted in the
// start of the text as the book's code page holds it. Only languages that the code page can
// write and that have a hyphenation dictionary compete.
#pragma once

#include <string>
#include <string_view>

#include "font/code_page.h"

namespace tavolin {

// How much of a text's start the guess needs.
inline constexpr size_t kLanguageSampleSize = 64 * 1024;

// The language ("en", "de", "ru", ...) whose frequent words the text holds most of, when at
// least a few of them occur; empty otherwise, and for GB2312.
std::string GuessLanguage(std::string_view text, CodePage codePage);

}  // namespace tavolin
