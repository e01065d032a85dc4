// The one table of the formats a book's source may come in: one row per format, with its name,
// its file-name extensions, the test of its content, its reader and the word of the window's
// file filter. Finding a file's format, the window's filter and drops, the command line,
// `tvl formats` and the documentation's list all come from these rows (tests hold the docs to
// them). A new format is one row in input_format.cpp and one reader file (see README.md).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ebook/ebook_info.h"
#include "ebook/text_writer.h"

namespace tavolin {

class CZipArchive;

// What a format's reader gives.
enum class FormatOutput {
  kPlainText,  // no reader: the file itself is the text (the text row)
  kBookText,   // the book's text in UTF-8 through a CTextWriter: title, authors, one line each
  kRawText,    // the bytes of a text in no declared encoding; they are then detected and taken
               // as a plain text's bytes are (the code page rule, --input-encoding, --reflow)
};

// Where a content test looks: at the file's first bytes, or at the entries of a zip.
enum class FormatContainer { kFile, kZip };

// What the content tests see of one file: its name, its first bytes and, for a zip, its entries
// (the archive opened once, on the first test that asks).
class FormatProbe {
 public:
  static constexpr size_t kHeadBytes = 4096;

  FormatProbe(std::string path, std::string head);
  ~FormatProbe();
  FormatProbe(const FormatProbe&) = delete;
  FormatProbe& operator=(const FormatProbe&) = delete;

  const std::string& Path() const { return path_; }
  // Up to kHeadBytes from the file's start.
  const std::string& Head() const { return head_; }
  // Whether the name ends in `extension` (".epub"), in any letter case.
  bool HasExtension(std::string_view extension) const;
  // The zip's entry names in central-directory order; empty when it is no readable zip.
  const std::vector<std::string>& ZipNames() const;
  // Whether the zip has the entry (exactly, else in another letter case).
  bool ZipHas(const std::string& name) const;
  // A small entry's bytes (up to 1 KiB: a mimetype); empty when it is missing or larger.
  std::string ZipSmallEntry(const std::string& name) const;

 private:
  CZipArchive* Zip() const;

  std::string path_;
  std::string head_;
  std::string lowerName_;
  mutable bool zipOpened_ = false;
  mutable std::unique_ptr<CZipArchive> zip_;
};

// A reader of the book's text: writes the title, the authors and the text through `writer`
// (which the caller finishes), or with `infoOnly` only fills in `info`. False with one line
// naming the file and the cause in *failure.
using BookTextReader = bool (*)(const std::string& path, const EbookReadOptions& options,
                                CTextWriter& writer, EbookInfo& info, bool infoOnly,
                                std::string* failure);
// A reader of a text's raw bytes (no declared encoding): hands them to `sink` in pieces, or
// with `infoOnly` only fills in `info`. False as for BookTextReader; also when the sink refused.
using RawTextReader = bool (*)(const std::string& path, const EbookReadOptions& options,
                               const TextPieceSink& sink, EbookInfo& info, bool infoOnly,
                               std::string* failure);

struct InputFormat {
  const char* id;    // unique, lower case: "epub", "fb2-zip"; tests and code name a row by it
  const char* name;  // what messages call it: "EPUB", "FB2", "text"
  // Space-separated, lower case (".fb2.zip .fbz"): the file dialog's patterns, the names a
  // drop or the command line takes, the stem a book's name is cut to, and a hint to the test.
  const char* extensions;
  const char* reads;  // for `tvl formats`: what is taken of such a file
  // The window's file filter entry the extensions go to; rows with one word share an entry.
  const char* filterWord;
  FormatContainer container = FormatContainer::kFile;
  // The content test; none for the text row, which takes every file no other row takes.
  bool (*matches)(const FormatProbe& probe) = nullptr;
  // A file with one of the extensions is of this format even when no content test takes it,
  // so that its reader says what is wrong with it rather than its bytes becoming a book.
  bool claimsByName = false;
  FormatOutput output = FormatOutput::kPlainText;
  BookTextReader readBook = nullptr;  // with kBookText
  RawTextReader readRaw = nullptr;    // with kRawText
  // The extensions match only in lower case (the text row: "SHOUT.TXT" is no text's name).
  bool extensionCaseMatters = false;

  // Whether a reader turns the file into text first (an e-book, in the window's words).
  bool IsRead() const { return output != FormatOutput::kPlainText; }
  std::vector<std::string> Extensions() const;
};

// Every row, in the order the content tests run and the lists show them; the text row last.
std::span<const InputFormat> InputFormats();

// The text row: a file that no other row takes.
const InputFormat& TextFormat();

// The row of this id; null for none.
const InputFormat* FindInputFormat(std::string_view id);

// The row whose extension the file name ends in (the longest such extension); null for none.
const InputFormat* FormatOfName(const std::string& path);

// The format of the file at `path`, from its content; its extension only as a hint. A file that
// cannot be read is a text (its reading says why). `head` is its first bytes when the caller
// has read them already (up to FormatProbe::kHeadBytes).
const InputFormat& SniffInputFormat(const std::string& path);
const InputFormat& SniffInputFormat(const std::string& path, std::string head);

// The file name without the extension: one of the format's own when the name ends in it
// (".fb2.zip" whole), else what follows the last dot; a name whose only dot is its first byte
// (".profile") stays whole.
std::string NameWithoutExtension(const std::string& fileName, const InputFormat& format);

}  // namespace tavolin
