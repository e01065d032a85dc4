// What a command says about options that its book's entry could not take as given: a --family
// or --font given without the other, and a --name that the handheld's name field cuts.
#pragma once

#include <string>

#include "model/book_entry.h"

namespace tavolin::tvl {

// A family and a font name a font together; one given alone names none, and the book gets the
// first font of the catalogue for its code page instead. The warning for that (of `entry`, the
// completed book, or of every book when `entry` is null); empty when both or neither are given.
std::string LoneFontOptionNote(const std::string& family, const std::string& font,
                               const CBookEntry* entry);

// The warning for a `name` given by the user that the 18-byte name field cuts once converted
// into the name charset, with what the handheld shows of it; empty when it fits.
std::string CutNameNote(const std::string& name, const CBookEntry& entry);

}  // namespace tavolin::tvl
