#include "book/section_writer.h"

#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/binary_file.h"

namespace tavolin {
namespace {

using Status = SectionWriteStatus;

constexpr size_t kReadChunk = 1 << 18;
constexpr size_t kStreamBuffer = 1 << 18;
// A text of this many bytes or more may be encoded on two threads: the second takes its last
// two thirds, starting where the bits of the first third end on a byte (looked for within
// kAlignSearch bytes), while the first encodes the first third and shows the whole text to the
// observer, so that both take about as long.
constexpr uint64_t kTwoThreadText = 1 << 20;
constexpr uint64_t kAlignSearch = 1 << 16;

// One thread's share of the encoding: its encoder, buffers, and where its stream bytes go.
struct Encoding {
  CHuffmanEncoder& encoder;
  uint8_t* chunk;
  uint8_t* stream;
  uint64_t position = 0;  // where the next stream byte goes
  Status status = Status::kOk;
  int error = 0;  // of a read that failed
  int writeError = 0;
};

class SectionWriter {
 public:
  SectionWriter(int out, uint64_t sectionOffset, EncodedTextObserver* observer)
      : out_(out), sectionOffset_(sectionOffset), observer_(observer) {}

  SectionWriteResult Run(const SectionText& text);

 private:
  void CountSource(int openError);
  bool TakeCounts(const CountedText& counted);
  int64_t ReadPiece(uint64_t offset, size_t most, uint8_t* buffer, const uint8_t*& piece,
                    int& error) const;
  bool EncodeSource(int threads);
  bool EncodeOnTwoThreads(uint64_t textBytes, bool& written);
  uint64_t AlignedSplit(uint64_t planned, uint64_t textBytes, uint8_t* buffer,
                        uint64_t& bits) const;
  bool Encode(Encoding& encoding, uint64_t from, uint64_t to, bool observe);
  bool Observe(uint64_t from, uint64_t to);
  bool WriteStream(Encoding& encoding, const uint8_t* end);
  Encoding Main() { return Encoding{*encoder_, chunk_.get(), stream_.get(), position_}; }
  void Took(const Encoding& encoding);

  const int out_;
  const uint64_t sectionOffset_;
  EncodedTextObserver* const observer_;
  int source_ = -1;
  const HeldText* held_ = nullptr;
  bool countsKnown_ = false;  // the first reading is only for the observer
  const std::unique_ptr<uint8_t[]> chunk_{new uint8_t[kReadChunk]};
  const std::unique_ptr<uint8_t[]> stream_{new uint8_t[kStreamBuffer]};
  std::unique_ptr<CHuffmanEncoder> encoder_ = std::make_unique<CHuffmanEncoder>();
  uint64_t position_ = 0;  // where the next stream byte goes
  SectionWriteResult result_;
  int writeError_ = 0;
};

// The text from `offset` on, at most `most` bytes, from the held text (a view of its memory
// where it can) or the descriptor: their count, 0 at the end, or -1 with `error`.
int64_t SectionWriter::ReadPiece(uint64_t offset, size_t most, uint8_t* buffer,
                                 const uint8_t*& piece, int& error) const {
  if (held_) {
    if (offset >= held_->Size()) return 0;
    const std::span<const uint8_t> bytes = held_->Piece(offset, most, buffer, error);
    if (bytes.empty()) return -1;
    piece = bytes.data();
    return static_cast<int64_t>(bytes.size());
  }
  piece = buffer;
  return ReadAt(source_, offset, buffer, most, error);
}

// A text whose first reading was done as it was made: its counts, and that reading shown to
// an observer that did not see it then.
bool SectionWriter::TakeCounts(const CountedText& counted) {
  result_.sourceBytes = counted.Length();
  if (counted.Length() > kMaxTextLength) {
    result_.status = Status::kSourceTooLarge;
    return true;
  }
  *encoder_ = counted.Counts();
  return observer_ == nullptr || counted.Observer() != nullptr;
}

// The first reading: the byte values of the whole text. A source that cannot be read at all,
// fails part way, or is too long for any book counts as the empty text, and no 32-bit count
// ever wraps.
void SectionWriter::CountSource(int openError) {
  if (source_ < 0 && !held_) {
    result_.status = Status::kSourceUnreadable;
    result_.error = openError;
    return;
  }
  int lengthError = 0;
  const int64_t sourceLength =
      held_ ? static_cast<int64_t>(held_->Size()) : FileLength(source_, lengthError);
  if (sourceLength > static_cast<int64_t>(kMaxTextLength)) {
    result_.status = Status::kSourceTooLarge;
    result_.sourceBytes = static_cast<uint64_t>(sourceLength);
    return;
  }
  if (observer_) observer_->Start(static_cast<uint64_t>(std::max<int64_t>(sourceLength, 0)));
  uint64_t total = 0;
  for (;;) {
    int readError = 0;
    const uint8_t* piece = nullptr;
    const int64_t n = ReadPiece(total, kReadChunk, chunk_.get(), piece, readError);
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
    if (!countsKnown_) encoder_->Count(piece, static_cast<size_t>(n));
    if (observer_) observer_->Text(piece, static_cast<size_t>(n));
  }
  result_.sourceBytes = total;
}

bool SectionWriter::WriteStream(Encoding& encoding, const uint8_t* end) {
  const auto size = static_cast<size_t>(end - encoding.stream);
  if (!WriteAt(out_, encoding.position, encoding.stream, size, encoding.writeError)) return false;
  encoding.position += size;
  return true;
}

// The text from `from` to `to` encoded into the encoding's stream and, with `observe`, shown to
// the observer. False when writing failed; a source that reads otherwise than the first time
// sets the encoding's status.
bool SectionWriter::Encode(Encoding& encoding, uint64_t from, uint64_t to, bool observe) {
  CHuffmanEncoder& encoder = encoding.encoder;
  // Pieces small enough that their codes fit the stream buffer, whatever the codes.
  const size_t perByte = encoder.MaxEncodedSize(1) - encoder.MaxEncodedSize(0);
  const size_t most = (kStreamBuffer - encoder.MaxEncodedSize(0)) / perByte;
  for (uint64_t at = from; at < to && encoding.status == Status::kOk;) {
    const auto want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, to - at));
    const uint8_t* piece = nullptr;
    const int64_t n = ReadPiece(at, want, encoding.chunk, piece, encoding.error);
    if (n <= 0) {
      encoding.status = n < 0 ? Status::kSourceUnreadable : Status::kSourceChanged;
      break;
    }
    const auto size = static_cast<size_t>(n);
    if (observe && observer_) observer_->Encoded(piece, size);
    for (size_t done = 0; done < size; done += most) {
      const size_t take = std::min(most, size - done);
      if (!WriteStream(encoding, encoder.Encode(piece + done, take, encoding.stream))) return false;
    }
    at += size;
  }
  return true;
}

// The observer's view of the text from `from` to `to`, which another thread encodes.
bool SectionWriter::Observe(uint64_t from, uint64_t to) {
  for (uint64_t at = from; at < to;) {
    const auto want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, to - at));
    const uint8_t* piece = nullptr;
    int error = 0;
    const int64_t n = ReadPiece(at, want, chunk_.get(), piece, error);
    if (n <= 0) return false;  // the encoding thread meets the same and says so
    observer_->Encoded(piece, static_cast<size_t>(n));
    at += static_cast<uint64_t>(n);
  }
  return true;
}

// Where the second thread may start near `planned`: the first offset from there at which the
// codes of the text before it end on a byte (their bits in `bits`); 0 when none is near.
uint64_t SectionWriter::AlignedSplit(uint64_t planned, uint64_t textBytes, uint8_t* buffer,
                                     uint64_t& bits) const {
  const std::array<uint8_t, kLeafCount>& lengths = encoder_->CodeLengths();
  bits = 0;
  const uint64_t last = std::min(planned + kAlignSearch, textBytes / 2);
  for (uint64_t at = 0; at < last;) {
    const auto want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, last - at));
    const uint8_t* piece = nullptr;
    int error = 0;
    const int64_t n = ReadPiece(at, want, buffer, piece, error);
    if (n <= 0) return 0;
    auto size = static_cast<size_t>(n);
    if (at < planned) {
      // Before `planned` in whole pieces; from there byte by byte.
      size = static_cast<size_t>(std::min<uint64_t>(size, planned - at));
      bits += CodeBits(lengths, piece, size);
      at += size;
      continue;
    }
    for (size_t i = 0; i < size; ++i, ++at) {
      if (bits % 8 == 0) return at;
      bits += lengths[piece[i]];
    }
  }
  return 0;
}

// The text encoded on two threads. False, before anything was written, when no second thread
// could be had; then the text is the caller's to encode.
bool SectionWriter::EncodeOnTwoThreads(uint64_t textBytes, bool& written) {
  const uint64_t planned = textBytes / 3;
  const uint64_t streamStart = position_;
  CHuffmanEncoder second = *encoder_;
  const std::unique_ptr<uint8_t[]> chunk(new uint8_t[kReadChunk]);
  const std::unique_ptr<uint8_t[]> stream(new uint8_t[kStreamBuffer]);
  Encoding tail{second, chunk.get(), stream.get()};
  bool tailWritten = true;
  std::promise<uint64_t> splitFound;
  std::future<uint64_t> splitAt = splitFound.get_future();
  std::thread thread;
  try {
    thread = std::thread([&] {
      uint64_t bits = 0;
      const uint64_t split = AlignedSplit(planned, textBytes, chunk.get(), bits);
      splitFound.set_value(split);
      if (split == 0) return;
      second.ContinueAt(bits);
      tail.position = streamStart + bits / 8;
      tailWritten = Encode(tail, split, textBytes, false);
    });
  } catch (const std::system_error&) {
    return false;
  }
  Encoding head = Main();
  written = Encode(head, 0, planned, true);
  const uint64_t split = splitAt.get();
  if (split == 0) {
    // No place near the planned one where a byte of the stream starts: the rest is this one's.
    written = written && Encode(head, planned, textBytes, true);
    thread.join();
    Took(head);
    return true;
  }
  written = written && Encode(head, planned, split, true) &&
            WriteStream(head, encoder_->Finish(head.stream));
  if (head.status == Status::kOk && observer_) Observe(split, textBytes);
  thread.join();
  Took(head);
  // The stream goes on from the second thread's encoder.
  *encoder_ = second;
  position_ = tail.position;
  if (!tailWritten) writeError_ = tail.writeError;
  written = written && tailWritten;
  if (result_.status == Status::kOk) {
    result_.status = tail.status;
    result_.error = tail.error;
  }
  return true;
}

void SectionWriter::Took(const Encoding& encoding) {
  position_ = encoding.position;
  if (encoding.writeError) writeError_ = encoding.writeError;
  if (result_.status == Status::kOk && encoding.status != Status::kOk) {
    result_.status = encoding.status;
    result_.error = encoding.error;
  }
}

// The second reading: the text encoded and handed to the observer, on `threads` threads (at
// most two). False when writing failed; a source that reads otherwise than the first time sets
// the status.
bool SectionWriter::EncodeSource(int threads) {
  const uint64_t textBytes = encoder_->CountedBytes();
  bool written = true;
  const bool split = threads > 1 && textBytes >= kTwoThreadText && result_.status == Status::kOk &&
                     EncodeOnTwoThreads(textBytes, written);
  if (!split) {
    Encoding all = Main();
    written = Encode(all, 0, textBytes, result_.status == Status::kOk);
    Took(all);
  }
  if (written && result_.status == Status::kOk && (source_ >= 0 || held_)) {
    // The text must end where the counting found its end.
    const uint8_t* extra = nullptr;
    int readError = 0;
    if (ReadPiece(textBytes, 1, chunk_.get(), extra, readError) != 0) {
      result_.status = Status::kSourceChanged;
      result_.error = readError;
    }
  }
  return written;
}

SectionWriteResult SectionWriter::Run(const SectionText& text) {
  source_ = text.held ? -1 : text.fd;
  held_ = text.held;
  if (!text.counted || !TakeCounts(*text.counted)) {
    // A counted text that the observer did not see is read once more for it, not counted.
    countsKnown_ = text.counted != nullptr;
    CountSource(text.openError);
  }
  if (result_.status != Status::kOk) encoder_ = std::make_unique<CHuffmanEncoder>();
  encoder_->BuildTree();
  if (observer_ && result_.status == Status::kOk)
    observer_->Begin(*encoder_, static_cast<uint32_t>(sectionOffset_),
                     encoder_->SectionLengthFor());

  // The stream starts behind the CodeTable, which is written last.
  position_ = sectionOffset_ + kCodeTableSize;
  bool written = EncodeSource(text.encoders);
  if (written) {
    Encoding last = Main();
    written = WriteStream(last, encoder_->Finish(last.stream));
    Took(last);
  }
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

CountedText::CountedText(EncodedTextObserver* observer, uint64_t expectedLength)
    : observer_(observer) {
  if (observer_) observer_->Start(expectedLength);
}

void CountedText::Take(const uint8_t* text, size_t size) {
  // Past the longest text a book holds, the book fails: nothing more is counted or shown, as
  // when a file is read.
  const bool fits = length_ + size <= kMaxTextLength;
  length_ += size;
  if (!fits) return;
  counts_.Count(text, size);
  if (observer_) observer_->Text(text, size);
}

SectionWriteResult WriteSection(const SectionText& text, int out, uint64_t sectionOffset,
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
