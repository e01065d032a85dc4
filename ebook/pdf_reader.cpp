#include "ebook/pdf_reader.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "ebook/ascii_case.h"
#include "ebook/pdf_furniture.h"
#include "ebook/pdf_layout.h"
#include "ebook/pdf_paragraphs.h"
#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

// The library reports every fault of a damaged file on stderr; a reading fails with one line of
// its own instead.
void SilenceLibrary() {
  static const bool silenced = [] {
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    return true;
  }();
  (void)silenced;
}

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD and a control character a space.
std::string Utf8(const poppler::ustring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(c < 0x20 || c == 0x7F ? U' ' : c, out);
  }
  return out;
}

// Runs of white space as one space, none at either end.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool ReadFileBytes(const std::string& path, poppler::byte_array& bytes, std::string* failure) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return Fail(failure, "cannot read " + path + ": " + ErrorText(error));
  for (;;) {
    const size_t at = bytes.size();
    bytes.resize(at + (1 << 20));
    const ssize_t n = ReadSome(fd, bytes.data() + at, 1 << 20);
    bytes.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) {
      error = errno;
      close(fd);
      return Fail(failure, "cannot read " + path + ": " + std::strerror(error));
    }
    if (n == 0) break;
  }
  close(fd);
  return true;
}

PdfPage PageBoxes(const poppler::page& page) {
  PdfPage out;
  const poppler::rectf rect = page.page_rect();
  out.width = rect.width();
  out.height = rect.height();
  // The words without their fonts: asking for the fonts makes the library look every font of
  // the page up again, for each page, which doubles the time of reading. The height of a word's
  // box (the font's ascent and descent, in its size) stands for the font size: it grows with
  // the size, and a text's fonts of one family have nearly the same ascent and descent.
  for (const poppler::text_box& box : page.text_list()) {
    // Text set upright is read; text turned on its side (a table's heads, a margin's note) is
    // left out.
    if (box.rotation() != 0) continue;
    const poppler::rectf where = box.bbox();
    out.boxes.push_back({Utf8(box.text()), where.left(), where.top(), where.right(), where.bottom(),
                         where.height(), box.has_space_after()});
  }
  return out;
}

std::string FileTitle(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 4 && AsciiLower(name.substr(name.size() - 4)) == ".pdf")
    name.resize(name.size() - 4);
  return name;
}

std::vector<std::string> Authors(const std::string& field) {
  std::vector<std::string> authors;
  for (size_t at = 0; at <= field.size();) {
    const size_t end = std::min(field.find(';', at), field.size());
    std::string author = Collapsed(field.substr(at, end - at));
    if (!author.empty()) authors.push_back(std::move(author));
    at = end + 1;
  }
  return authors;
}

class PdfText {
 public:
  PdfText(const std::string& path, CTextWriter& writer, EbookInfo& info, std::string* failure)
      : path_(path), writer_(writer), info_(info), failure_(failure) {}

  bool Read(bool infoOnly) {
    SilenceLibrary();
    poppler::byte_array bytes;
    if (!ReadFileBytes(path_, bytes, failure_)) return false;
    doc_.reset(poppler::document::load_from_data(&bytes));
    if (!doc_)
      return Fail(failure_, path_ + " is not a PDF that can be read (damaged or cut short)");
    if (doc_->is_locked())
      return Fail(failure_, path_ + " is protected by a password; it cannot be read");
    const int pages = doc_->pages();
    if (pages > kPdfMostPages)
      return Fail(failure_, path_ + " has " + std::to_string(pages) + " pages, more than the " +
                                std::to_string(kPdfMostPages) + " that a book is read from");
    info_.title = Collapsed(Utf8(doc_->get_title()));
    info_.authors = Authors(Utf8(doc_->get_author()));
    std::vector<PdfLine> lines;
    for (int i = 0; i < (infoOnly ? std::min(pages, 1) : pages); ++i) {
      const std::unique_ptr<poppler::page> page(doc_->create_page(i));
      if (!page) continue;
      std::vector<PdfLine> more = PageLines(PageBoxes(*page), i);
      lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
    }
    if (info_.title.empty()) {
      std::vector<PdfLine> first;
      for (const PdfLine& line : lines)
        if (line.page == 0) first.push_back(line);
      info_.title = LargestText(first);
    }
    if (info_.title.empty()) info_.title = FileTitle(path_);
    if (infoOnly) return true;
    if (lines.empty())
      return Fail(failure_, path_ + " holds no text (a scanned PDF would need OCR)");
    Write(lines);
    return true;
  }

 private:
  void Write(std::vector<PdfLine>& lines) {
    writer_.Header({info_.title, info_.authors});
    DropPageFurniture(lines);
    WriteParagraphs(lines, writer_);
  }

  const std::string& path_;
  CTextWriter& writer_;
  EbookInfo& info_;
  std::string* failure_;
  std::unique_ptr<poppler::document> doc_;
};

}  // namespace

bool IsPdf(const FormatProbe& probe) {
  const std::string& head = probe.Head();
  return head.size() > 5 && head.substr(0, 5) == "%PDF-" &&
         std::isdigit(static_cast<unsigned char>(head[5]));
}

bool ReadPdf(const std::string& path, const EbookReadOptions& /*options*/, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure) {
  return PdfText(path, writer, info, failure).Read(infoOnly);
}

}  // namespace tavolin
