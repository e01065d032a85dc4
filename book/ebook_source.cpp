#include "book/ebook_source.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/temp_file.h"
#include "platform/text_codec.h"

namespace tavolin {

CEbookSource::~CEbookSource() {
  if (!textPath_.empty()) RemoveTempFile(textPath_);
}

bool CEbookSource::Read(const std::string& sourcePath, const std::string& inputEncoding,
                        std::string* failure) {
  format_ = &SourceFormatOf(sourcePath, inputEncoding);
  if (!format_->IsRead()) return true;
  TempFile temp = CreateTempFile();
  if (temp.path.empty())
    return Fail(failure, "cannot create a temporary file in " + TempDirectory() + ": " +
                             ErrorText(temp.error));
  textPath_ = temp.path;
  int error = 0;
  UniqueFd out = OpenFile(textPath_, O_WRONLY | O_TRUNC, error);
  auto failRemoving = [&](std::string why) {
    out.Reset();
    RemoveTempFile(textPath_);
    textPath_.clear();
    return Fail(failure, std::move(why));
  };
  if (!out.IsOpen())
    return failRemoving("cannot write a temporary file in " + TempDirectory() + ": " +
                        ErrorText(error));
  EbookReadOptions options;
  if (!IsAutoInputEncoding(inputEncoding)) options.encoding = inputEncoding;
  uint64_t offset = 0;
  const TextPieceSink sink = [&](std::string_view piece) {
    if (!WriteAt(out.Get(), offset, piece.data(), piece.size(), error)) return false;
    offset += piece.size();
    return true;
  };
  std::string why;
  if (!ReadEbook(sourcePath, *format_, options, sink, info_, &why)) {
    if (error != 0)
      why = "cannot write the text of " + sourcePath + " to a temporary file in " +
            TempDirectory() + ": " + ErrorText(error);
    return failRemoving(why);
  }
  error = out.Reset();
  if (error != 0)
    return failRemoving("cannot write the text of " + sourcePath + " to a temporary file in " +
                        TempDirectory() + ": " + ErrorText(error));
  return true;
}

}  // namespace tavolin
