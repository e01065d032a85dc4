#include "book/source_examination.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "book/binary_look.h"
#include "book/code_page_guess.h"
#include "book/source_sniff.h"
#include "book/wrap_detector.h"
#include "ebook/ebook_reader.h"
#include "platform/binary_file.h"

namespace tavolin {
namespace {

constexpr size_t kPiece = 1 << 16;

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

// The offset of the first byte of 0x80 or more in `piece` from `at` on; its size for none. Eight
// bytes at a time: most of most texts is ASCII.
size_t NextHighByte(std::string_view piece, size_t at) {
  for (; at + 8 <= piece.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, piece.data() + at, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (at < piece.size() && static_cast<uint8_t>(piece[at]) < 0x80) ++at;
  return at;
}

// Whether every byte of 0x80 or more starts a pair of the GB2312 rows, told piece by piece; a
// lead byte that ends the text counts as a pair cut short.
class Gb2312PairCheck {
 public:
  void Feed(std::string_view piece) {
    for (size_t i = 0; i < piece.size() && holds_; ++i) {
      if (lead_ < 0) i = NextHighByte(piece, i);
      if (i == piece.size()) break;
      const auto byte = static_cast<uint8_t>(piece[i]);
      if (lead_ >= 0) {
        holds_ = kGb2312Framer.IsValidPair(static_cast<uint8_t>(lead_), byte);
        lead_ = -1;
      } else if (kGb2312Framer.TakesNext(byte)) {
        lead_ = byte;
      }
    }
  }
  bool Holds() const { return holds_; }

 private:
  int lead_ = -1;
  bool holds_ = true;
};

// What "auto" and the guess need to know of a text's bytes, fed from its start: the sniff, the
// GB2312 pairs, whether it is a text at all, and its first kGuessSampleBytes.
class TextBytesCheck {
 public:
  TextBytesCheck(uint64_t length, bool sniff, size_t sampleBytes)
      : length_(length),
        sniffer_(length),
        sniffing_(sniff),
        sampleBytes_(std::max(sampleBytes, kDetectorSampleBytes)) {}

  void Feed(std::string_view piece) {
    if (sample_.size() < sampleBytes_)
      sample_.append(piece.substr(0, std::min(piece.size(), sampleBytes_ - sample_.size())));
    if (sniffing_) sniffer_.Feed(piece);
    if (pairs_.Holds()) pairs_.Feed(piece);
  }
  // Whether further bytes change nothing.
  bool Settled() const {
    return (!sniffing_ || sniffer_.Settled()) && !pairs_.Holds() && sample_.size() >= sampleBytes_;
  }
  // After the last piece: the facts into `source`.
  void Finish(SourceText& source) {
    source.onlyGb2312Pairs = pairs_.Holds();
    const std::string_view head = std::string_view(sample_).substr(0, kDetectorSampleBytes);
    source.detectedSampleIsGb2312 = AllGb2312Pairs(head);
    if (sniffing_) {
      sniffer_.Finish();
      source.sniff = sniffer_.Result("");
      // The detector tells a legacy text's encoding, and the ISO-2022 encoding of escapes.
      if (source.sniff.encoding.empty() && (source.sniff.highBytes || sniffer_.EscapesSeen())) {
        source.detected = DetectEncoding(head);
        source.sniff = sniffer_.Result(source.detected);
      }
    }
    source.notText = NotText(head, sniffing_ ? &source.sniff : nullptr);
  }
  const std::string& Sample() const { return sample_; }

 private:
  // A signature of a binary format, or the NUL and control bytes of one that no Unicode
  // reading takes (what the sniff found, or when it did not run, what the start looks like).
  std::string NotText(std::string_view head, const SourceTextSniff* sniff) const {
    const std::string signature = BinarySignature(head);
    if (!signature.empty()) return "looks like " + signature;
    const bool unicode =
        sniff ? !sniff->encoding.empty() : SourceSniffer::LooksUnicode(head, length_);
    const std::string bytes = unicode ? std::string() : BinaryBytes(head, head.size() == length_);
    return bytes.empty() ? bytes : "looks binary: " + bytes;
  }

  uint64_t length_;
  SourceSniffer sniffer_;
  bool sniffing_;
  size_t sampleBytes_;
  Gb2312PairCheck pairs_;
  std::string sample_;
};

bool Sniffs(const std::string& inputEncoding, bool guess) {
  return IsAutoInputEncoding(inputEncoding) || (guess && IsRawInputEncoding(inputEncoding));
}

// A text's file: read through once, as far as its verdicts need.
void ExamineTextFile(int fd, SourceText& source, bool guess) {
  const bool sniff = Sniffs(source.inputEncoding, guess);
  const size_t sampleBytes = guess ? kGuessSampleBytes : sniff ? kDetectorSampleBytes : 0;
  TextBytesCheck check(source.stamp.size, sniff, sampleBytes);
  std::string piece(kPiece, '\0');
  for (uint64_t offset = 0; !check.Settled();) {
    int error = 0;
    const int64_t n = ReadAt(fd, offset, piece.data(), piece.size(), error);
    if (n < 0) {
      source.openError = error;
      return;
    }
    if (n == 0) break;
    check.Feed(std::string_view(piece.data(), static_cast<size_t>(n)));
    offset += static_cast<uint64_t>(n);
  }
  check.Finish(source);
  source.wrap = WrapWidthsOfFile(fd, source.stamp.size);
  if (guess) source.guess = GuessCodePage(source, check.Sample(), source.inputEncoding);
}

// The start of the text a reader gives, up to kGuessSampleBytes, and its title and authors.
// False with the reader's words when it fails before the start was read.
bool ReadStart(const SourceText& source, std::string& start, EbookInfo& info,
               std::string* failure) {
  bool full = false;
  const TextPieceSink sink = [&](std::string_view piece) {
    start.append(piece.substr(0, std::min(piece.size(), kGuessSampleBytes - start.size())));
    full = start.size() >= kGuessSampleBytes;
    return !full;  // enough: the reader stops here
  };
  EbookReadOptions options;
  if (!IsAutoInputEncoding(source.inputEncoding)) options.encoding = source.inputEncoding;
  return ReadEbook(source.path, *source.format, options, sink, info, failure) || full;
}

// A file that a reader turns into text.
void ExamineReadFile(SourceText& source, bool guess) {
  EbookInfo info;
  std::string start;
  const bool rawText = source.format->output == FormatOutput::kRawText;
  bool ok = false;
  if (rawText || guess) {
    ok = ReadStart(source, start, info, &source.readFailure);
  } else {
    ok = ReadEbookInfo(source.path, *source.format, info, &source.readFailure);
  }
  if (ok) source.readFailure.clear();
  source.title = info.title;
  source.authors = info.authors;
  if (!rawText) {
    source.sniff.readable = true;
    source.sniff.encoding = "UTF-8";
  } else if (ok) {
    // A text's bytes: examined as a text file's are, from the start the reader gave.
    const bool whole = start.size() < kGuessSampleBytes;
    TextBytesCheck check(whole ? start.size() : UINT64_MAX - 1, Sniffs(source.inputEncoding, guess),
                         kGuessSampleBytes);
    check.Feed(start);
    check.Finish(source);
    source.wrap = WrapWidthsOfText(start);
  }
  if (guess) source.guess = GuessCodePage(source, start, source.inputEncoding);
}

}  // namespace

SourceText ExamineSource(const std::string& path, const std::string& inputEncoding, bool guess) {
  SourceText source;
  source.path = path;
  source.inputEncoding = inputEncoding;
  source.examined = true;
  UniqueFd fd = OpenRegularFileForReading(path, source.openError);
  struct stat st {};
  if (fd.IsOpen() && fstat(fd.Get(), &st) != 0) source.openError = errno;
  if (!fd.IsOpen() || source.openError != 0) {
    if (source.openError == 0) source.openError = EIO;
    if (guess) source.guess = CodePageGuess{};
    return source;
  }
  source.stamp = StampOf(st);
  if (!IsRawInputEncoding(inputEncoding)) {
    std::string head(FormatProbe::kHeadBytes, '\0');
    int error = 0;
    const int64_t n = ReadAt(fd.Get(), 0, head.data(), head.size(), error);
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    source.format = &SniffInputFormat(path, std::move(head));
  }
  if (source.format->IsRead()) {
    ExamineReadFile(source, guess);
  } else {
    ExamineTextFile(fd.Get(), source, guess);
  }
  return source;
}

std::string NotATextRefusal(const SourceText& source) {
  if (source.notText.empty() || !IsAutoInputEncoding(source.inputEncoding)) return std::string();
  return source.path + " is not a text (" + source.notText + ")";
}

std::string NotATextWarning(const SourceText& source) {
  if (source.notText.empty()) return std::string();
  const std::string& encoding = source.inputEncoding;
  const bool named = !IsAutoInputEncoding(encoding) && !IsRawInputEncoding(encoding);
  return source.path + " is not a text (" + source.notText + "); " +
         (named ? "it is read as " + encoding + " all the same"
                : "its bytes are built as they are");
}

bool IsCurrent(const SourceText& source, const std::string& inputEncoding) {
  if (!source.examined) return false;
  // What auto found serves any reading: a named encoding needs only the format, raw only a
  // text row.
  const bool same = strcasecmp(source.inputEncoding.c_str(), inputEncoding.c_str()) == 0;
  const bool fromAuto = IsAutoInputEncoding(source.inputEncoding) &&
                        (!IsRawInputEncoding(inputEncoding) || !source.format->IsRead());
  if (!same && !fromAuto) return false;
  struct stat st {};
  if (stat(source.path.c_str(), &st) != 0) return source.openError != 0;
  return source.openError == 0 && S_ISREG(st.st_mode) && StampOf(st) == source.stamp;
}

}  // namespace tavolin
