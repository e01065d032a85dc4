// The one examination of a book's source, where a file enters: what model/source_text.h holds,
// found from one opening of the file (and, for a format with a reader, one bounded reading of
// the text it gives, or its title only).
//
// A text's file is read through once for what "auto" needs to know of all of it (whether it is
// UTF-8 or UTF-16 to its end, whether its high bytes are GB2312 pairs), stopping as soon as
// every verdict is in; the guess and the character-set detector see its start only, the reflow
// hint 16 pieces of a large one.
#pragma once

#include <string>

#include "model/source_text.h"

namespace tavolin {

// Examines the file at `path` for a book read as `inputEncoding`; with `guess`, also guesses
// the code page it asks for (which reads the start of an e-book's text). A file that cannot be
// opened gives a source with openError set; one whose reader fails gives readFailure.
SourceText ExamineSource(const std::string& path, const std::string& inputEncoding,
                         bool guess = false);

// Why a book of `source` is refused when its code page is being chosen for it (none named, or
// auto): its file is no text ("ls.txt is not a text (looks like ELF)"). Empty when it is one,
// and when it was examined for an input encoding other than auto: raw, or a named encoding,
// takes any bytes.
std::string NotATextRefusal(const SourceText& source);

// For a file that is no text built all the same (a code page named, or an input encoding
// given): "ls.txt is not a text (looks like ELF); its bytes are built as they are" (or "it is
// read as KOI8-R all the same"). Empty for a text.
std::string NotATextWarning(const SourceText& source);

// Whether `source` still describes the file at its path for `inputEncoding`: examined for it
// (or for auto, which tells all that another reading needs), and the file neither replaced nor
// changed since (its device, inode, size and time).
bool IsCurrent(const SourceText& source, const std::string& inputEncoding);

}  // namespace tavolin
