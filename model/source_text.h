// What is known of a book's source file, found once where the file enters (tvl's commands, the
// window's Add, a drop, the command line) by book/source_examination.h, and carried by its
// CBookEntry: the file, its format, how "auto" reads its text, the code page it asks for and
// why, the widths of the reflow hint and an e-book's title. A plain value: nothing here opens a
// file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ebook/input_format.h"
#include "font/code_page.h"
#include "platform/text_codec.h"  // kInputEncodingAuto, kInputEncodingRaw

namespace tavolin {

// What the input encoding "auto" reads a text as, told from its bytes (book/source_sniff.h).
struct SourceTextSniff {
  bool readable = false;
  int error = 0;           // errno when !readable
  std::string encoding;    // an iconv name ("UTF-8", "UTF-32BE", "ISO-2022-JP"); empty: raw
  size_t bomLength = 0;    // bytes of the byte-order mark at its start
  bool highBytes = false;  // holds a byte of 0x80 or more (when raw: not plain ASCII)
  // The encoding of a byte-order mark that was left out because what follows it is UTF-8
  // ("UTF-16LE"); bomLength then counts its bytes.
  std::string ignoredMark;

  bool operator==(const SourceTextSniff&) const = default;
};

// The code page a text asks for (book/code_page_guess.h), and why.
struct CodePageGuess {
  bool readable = false;
  CodePage codePage = kLatin1;
  // What to read the text as for that code page: the input encoding that was given, or, for a
  // legacy text under "auto", the encoding it is converted from.
  std::string inputEncoding;
  // What the text was found to be: "UTF-8", "UTF-16LE", "KOI8-R", "ASCII", "EPUB", ...; empty
  // when the detector could not tell.
  std::string detected;
  // Which code page and why, in one line ("gb2312: a UTF-8 text of Chinese characters").
  std::string reason;
  // Set when the guess is a weak one (the detector gave no answer, or an encoding of no
  // script of the four): the text is taken raw as Latin1.
  bool uncertain = false;
  // The script that decided when the handheld cannot show it ("Hangul", "Arabic"): the code
  // page is the one that holds most of the text's letters, and the rest is lost.
  std::string lostScript;

  bool operator==(const CodePageGuess&) const = default;
};

// The widths a text looks wrapped at (book/wrap_detector.h), counted as a book of each kind of
// code page counts characters: one a byte (Latin1, Cyrillic, Latin2), or GB2312's pairs.
struct WrapWidths {
  std::optional<int> bytes;
  std::optional<int> gb2312;

  std::optional<int> For(CodePage codePage) const { return codePage == kGb2312 ? gb2312 : bytes; }

  bool operator==(const WrapWidths&) const = default;
};

// Enough of a file's identity to tell that it changed after it was examined.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0;

  bool operator==(const FileStamp&) const = default;
};

struct SourceText {
  std::string path;
  // The input encoding it was examined for: what its format and its reading follow from.
  std::string inputEncoding = kInputEncodingAuto;
  bool examined = false;
  // 0 when it is a regular file that opened for reading; else the errno (kNotRegularFile,
  // platform/binary_file.h, for a directory, a fifo or a device).
  int openError = 0;
  FileStamp stamp;
  // Its row of the format table: the text row when none other takes it, or when the input
  // encoding is raw, which takes any file as its bytes.
  const InputFormat* format = &TextFormat();
  // What a reader found: a book's title and authors, or why it cannot be read (for a file that
  // opened: the build then fails with these words).
  std::string title;
  std::vector<std::string> authors;
  std::string readFailure;
  // How "auto" takes its text: the file's for a text, the reader's for a text's raw bytes; a
  // book's text from a reader is UTF-8.
  SourceTextSniff sniff;
  // What the character-set detector makes of the first 64 KiB of a text that is no Unicode,
  // and whether those bytes are GB2312 pairs only; empty when it was not asked or cannot tell.
  std::string detected;
  bool detectedSampleIsGb2312 = false;
  // Whether every byte of 0x80 or more in the whole text starts a pair of the GB2312 rows.
  bool onlyGb2312Pairs = false;
  // Why a file taken as a text is none: "looks like ELF", "looks binary: 41% of its first
  // 65536 bytes are NUL bytes"; empty for a text (and for a book's text from a reader).
  std::string notText;
  // The code page the text asks for, when the examination was asked to guess.
  std::optional<CodePageGuess> guess;
  WrapWidths wrap;

  bool Readable() const { return examined && openError == 0; }
  // The row a book read as `inputEncoding` takes it by: raw takes any file as a text.
  const InputFormat& FormatFor(const std::string& inputEncoding) const {
    return IsRawInputEncoding(inputEncoding) ? TextFormat() : *format;
  }
  // Whether its text comes from a reader as the book's UTF-8 text (an e-book), never wrapped.
  bool IsBookText() const { return format->output == FormatOutput::kBookText; }
  // Whether the text is converted rather than taken raw: an encoding is named, or auto finds
  // Unicode (a byte-order mark, UTF-16, UTF-8, ISO-2022), or it is an e-book.
  bool IsConverted() const;

  bool operator==(const SourceText&) const = default;
};

}  // namespace tavolin
