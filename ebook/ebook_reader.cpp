#include "ebook/ebook_reader.h"

#include "platform/failure.h"

namespace tavolin {
namespace {

// Runs the row's reader; with a book's text, finishes the writer and checks that the book
// holds text.
bool Read(const std::string& path, const InputFormat& format, const EbookReadOptions& options,
          const TextPieceSink& sink, EbookInfo& info, bool infoOnly, std::string* failure) {
  info = EbookInfo();
  switch (format.output) {
    case FormatOutput::kPlainText:
      break;
    case FormatOutput::kRawText:
      if (!format.readRaw) break;
      return format.readRaw(path, options, sink, info, infoOnly, failure);
    case FormatOutput::kBookText: {
      if (!format.readBook) break;
      CTextWriter writer(sink);
      if (!format.readBook(path, options, writer, info, infoOnly, failure)) return false;
      if (infoOnly) return true;
      if (!writer.Finish())
        return Fail(failure, "cannot write the text of " + path + ": the output failed");
      if (writer.BodyLines() == 0) return Fail(failure, path + ": the book holds no text");
      return true;
    }
  }
  return Fail(failure, path + " is not an e-book");
}

}  // namespace

bool ReadEbook(const std::string& path, const InputFormat& format, const EbookReadOptions& options,
               const TextPieceSink& sink, EbookInfo& info, std::string* failure) {
  return Read(path, format, options, sink, info, false, failure);
}

bool ReadEbookInfo(const std::string& path, const InputFormat& format, EbookInfo& info,
                   std::string* failure) {
  const EbookReadOptions options;
  return Read(
      path, format, options, [](std::string_view) { return true; }, info, true, failure);
}

}  // namespace tavolin
