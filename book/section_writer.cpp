#include "book/section_writer.h"

#include <algorithm>
#include <memory>

#include "platform/binary_file.h"

namespace tavolin {
namespace {

using Status = SectionWriteStatus;

constexpr size_t kReadChunk = 1 << 18;
constexpr size_t kStreamBuffer = 1 << 18;

class SectionWriter {
 public:
  SectionWriter(int out, uint64_t sectionOffset, EncodedTextObserver* observer)
      : out_(out), sectionOffset_(sectionOffset), observer_(observer) {}

  SectionWriteResult Run(SectionText text);

 private:
  void CountSource(int openError);
  bool EncodeSource();
  bool EncodePiece(const uint8_t* text, size_t size);
  bool WriteStream(const uint8_t* end);

  const int out_;
  const uint64_t sectionOffset_;
  EncodedTextObserver* const observer_;
  int source_ = -1;
  const std::unique_ptr<uint8_t[]> chunk_{new uint8_t[kReadChunk]};
  const std::unique_ptr<uint8_t[]> stream_{new uint8_t[kStreamBuffer]};
  std::unique_ptr<CHuffmanEncoder> encoder_ = std::make_unique<CHuffmanEncoder>();
  uint64_t position_ = 0;  // where the next stream byte goes
  SectionWriteResult result_;
  int writeError_ = 0;
};

// The first reading: the byte values of the whole text. A source that cannot be read at all,
// fails part way, or is too long for any book counts as the empty text, and no 32-bit count
// ever wraps.
void SectionWriter::CountSource(int openError) {
  if (source_ < 0) {
    result_.status = Status::kSourceUnreadable;
    result_.error = openError;
    return;
  }
  int lengthError = 0;
  const int64_t sourceLength = FileLength(source_, lengthError);
  if (sourceLength > static_cast<int64_t>(kMaxTextLength)) {
    result_.status = Status::kSourceTooLarge;
    result_.sourceBytes = static_cast<uint64_t>(sourceLength);
    return;
  }
  if (observer_) observer_->Start(static_cast<uint64_t>(std::max<int64_t>(sourceLength, 0)));
  uint64_t total = 0;
  for (;;) {
    int readError = 0;
    const int64_t n = ReadAt(source_, total, chunk_.get(), kReadChunk, readError);
    if (n < 0) {
      result_.status = Status::kSourceUnreadable;
      result_.error = readError;
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > kMaxTextLength) {  // a source that grows, or one fstat cannot size
      result_.status = Status::kSourceTooLarge;
      break;
    }
    encoder_->Count(chunk_.get(), static_cast<size_t>(n));
    if (observer_) observer_->Text(chunk_.get(), static_cast<size_t>(n));
  }
  result_.sourceBytes = total;
}

bool SectionWriter::WriteStream(const uint8_t* end) {
  const auto size = static_cast<size_t>(end - stream_.get());
  if (!WriteAt(out_, position_, stream_.get(), size, writeError_)) return false;
  position_ += size;
  return true;
}

// The observer sees the whole chunk at once; the encoder takes pieces small enough that their
// codes fit the stream buffer, whatever the codes.
bool SectionWriter::EncodePiece(const uint8_t* text, size_t size) {
  if (observer_ && result_.status == Status::kOk) observer_->Encoded(text, size);
  const size_t perByte = (encoder_->MaxEncodedSize(1) - encoder_->MaxEncodedSize(0));
  const size_t piece = (kStreamBuffer - encoder_->MaxEncodedSize(0)) / perByte;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    if (!WriteStream(encoder_->Encode(text + at, n, stream_.get()))) return false;
  }
  return true;
}

// The second reading: the text encoded and handed to the observer. False when writing failed;
// a source that reads otherwise than the first time sets the status.
bool SectionWriter::EncodeSource() {
  const uint64_t textBytes = encoder_->CountedBytes();
  uint64_t encoded = 0;
  while (encoded < textBytes) {
    int readError = 0;
    const auto want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, textBytes - encoded));
    const int64_t n = ReadAt(source_, encoded, chunk_.get(), want, readError);
    if (n <= 0) {
      result_.status = n < 0 ? Status::kSourceUnreadable : Status::kSourceChanged;
      result_.error = readError;
      return true;
    }
    if (!EncodePiece(chunk_.get(), static_cast<size_t>(n))) return false;
    encoded += static_cast<uint64_t>(n);
  }
  if (result_.status == Status::kOk && source_ >= 0) {
    // The text must end where the counting found its end.
    uint8_t extra;
    int readError = 0;
    if (ReadAt(source_, encoded, &extra, 1, readError) != 0) {
      result_.status = Status::kSourceChanged;
      result_.error = readError;
    }
  }
  return true;
}

SectionWriteResult SectionWriter::Run(SectionText text) {
  source_ = text.fd;
  CountSource(text.openError);
  if (result_.status != Status::kOk) encoder_ = std::make_unique<CHuffmanEncoder>();
  encoder_->BuildTree();
  if (observer_ && result_.status == Status::kOk)
    observer_->Begin(*encoder_, static_cast<uint32_t>(sectionOffset_),
                     encoder_->SectionLengthFor());

  // The stream starts behind the CodeTable, which is written last.
  position_ = sectionOffset_ + kCodeTableSize;
  bool written = EncodeSource() && WriteStream(encoder_->Finish(stream_.get()));
  result_.sectionLength = static_cast<uint32_t>(position_ - sectionOffset_);
  uint8_t table[kCodeTableSize];
  encoder_->WriteTable(table, result_.sectionLength);
  if (written) written = WriteAt(out_, sectionOffset_, table, sizeof table, writeError_);
  if (!written) {
    result_.status = Status::kOutputFailed;
    result_.error = writeError_;
  }
  return result_;
}

}  // namespace

SectionWriteResult WriteSection(SectionText text, int out, uint64_t sectionOffset,
                                EncodedTextObserver* observer) {
  SectionWriter writer(out, sectionOffset, observer);
  return writer.Run(text);
}

SectionWriteResult WriteSection(const std::string& sourcePath, int out, uint64_t sectionOffset,
                                EncodedTextObserver* observer) {
  SectionText text;
  const UniqueFd source = OpenRegularFileForReading(sourcePath, text.openError);
  text.fd = source.Get();
  return WriteSection(text, out, sectionOffset, observer);
}

}  // namespace tavolin
