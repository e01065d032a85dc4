// A source text that is an e-book: its plain text, read by ebook/, in a temporary UTF-8 file
// that the conversion pass then takes as a UTF-8 text. A book's input encoding "raw" keeps any
// file as its bytes; another named encoding stands for the one an HTML or FB2 file declares.
#pragma once

#include <string>

#include "ebook/ebook_reader.h"
#include "model/book_entry.h"  // SourceFormatOf

namespace tavolin {

class CEbookSource {
 public:
  CEbookSource() = default;
  ~CEbookSource();
  CEbookSource(const CEbookSource&) = delete;
  CEbookSource& operator=(const CEbookSource&) = delete;

  // Reads `sourcePath` when it is an e-book. True when it is not one (IsEbook() is then false)
  // or when its text is in TextPath(); false with one line in *failure, and no file left, when
  // it is one whose text cannot be read.
  bool Read(const std::string& sourcePath, const std::string& inputEncoding, std::string* failure);

  bool IsEbook() const { return format_->IsRead(); }
  const InputFormat& Format() const { return *format_; }
  const std::string& TextPath() const { return textPath_; }
  const EbookInfo& Info() const { return info_; }

 private:
  const InputFormat* format_ = &TextFormat();
  std::string textPath_;
  EbookInfo info_;
};

}  // namespace tavolin
