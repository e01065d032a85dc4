#include "book/source_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "book/ebook_source.h"
#include "font/code_page_charset.h"
#include "font/unicode_text.h"
#include "platform/binary_file.h"
#include "platform/temp_file.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr size_t kChunk = 1 << 16;
// The simplifier gets whole lines; a text without line ends goes in pieces of this many
// characters (a phrase cut there may stay traditional).
constexpr size_t kLongestHeldLine = 1 << 20;

// The temporary text file at the end of the pass.
class FileSink final : public TextSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) override {
    if (error_ != 0) return false;
    if (!WriteAt(fd_, offset_, bytes.data(), bytes.size(), error_)) return false;
    offset_ += bytes.size();
    return true;
  }
  bool Finish() override { return error_ == 0; }
  int Error() const { return error_; }

 private:
  int fd_;
  uint64_t offset_ = 0;
  int error_ = 0;
};

// The stages in front of the temporary file, built from the file backwards: each passes its
// text on to the one after it.
class StageChain {
 public:
  StageChain(int fd, const std::vector<TextStageFactory>& factories) : file_(fd) {
    head_ = &file_;
    for (auto it = factories.rbegin(); it != factories.rend(); ++it) {
      stages_.push_back((*it)(*head_));
      head_ = stages_.back().get();
    }
  }
  ~StageChain() {
    while (!stages_.empty()) stages_.pop_back();  // the first stage first: it holds the next
  }
  StageChain(const StageChain&) = delete;
  StageChain& operator=(const StageChain&) = delete;

  TextSink& Head() { return *head_; }
  int Error() const { return file_.Error() ? file_.Error() : EIO; }

 private:
  FileSink file_;
  std::vector<std::unique_ptr<TextSink>> stages_;
  TextSink* head_;
};

// Turns characters into code-page bytes, counting and placing the characters that the code
// page cannot hold, and hands the bytes on in pieces of about kChunk.
class CharEncoder {
 public:
  CharEncoder(CCodePageCharset& charset, TextSink& next, SourceTextResult& result)
      : charset_(charset), next_(next), result_(result) {
    out_.reserve(kChunk + 64);
  }

  bool Take(const char32_t* chars, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const char32_t c = chars[i];
      if (atStart_) {
        atStart_ = false;
        if (c == 0xFEFF) continue;  // a byte-order mark that the decoder passed on
      }
      if (!charset_.Encode(c, out_)) {
        if (result_.replaced++ == 0) {
          result_.firstLine = line_;
          result_.firstColumn = column_ + 1;
          result_.firstChar = c;
        }
        if (IsHanCharacter(c)) metUnheldHan_ = true;
        charset_.StandIn(c, out_);
      }
      if (result_.replaced == 0) Advance(c);
      if (out_.size() >= kChunk && !Flush()) return false;
    }
    return true;
  }

  bool Flush() {
    const bool ok = out_.empty() || next_.Write(out_);
    out_.clear();
    return ok;
  }
  // Whether a Han character that the code page lacks has come by.
  bool MetUnheldHan() const { return metUnheldHan_; }

 private:
  // Line and column of the next character: CR LF, LF and a lone CR each end a line.
  void Advance(char32_t c) {
    if (c == '\r' || (c == '\n' && !afterCr_)) {
      ++line_;
      column_ = 0;
    } else if (c != '\n') {
      ++column_;
    }
    afterCr_ = c == '\r';
  }

  CCodePageCharset& charset_;
  TextSink& next_;
  SourceTextResult& result_;
  std::string out_;
  bool atStart_ = true;
  bool afterCr_ = false;
  bool metUnheldHan_ = false;
  uint64_t line_ = 1;
  uint64_t column_ = 0;
};

// Between the decoder and the encoder: composes the text (NFC) and, for a book that asks for
// it, makes it simplified. Characters that may still combine with what follows, and for the
// simplifier the end of a line that has not ended yet, are held until the next piece.
class UnicodeStage {
 public:
  UnicodeStage(const CComposer& composer, const CHanSimplifier* simplifier, CharEncoder& next,
               SourceTextResult& result)
      : composer_(composer), simplifier_(simplifier), next_(next), result_(result) {}

  // False when the encoder cannot go on, or (with `*simplifyFailed`) the simplifier refused.
  bool Take(const char32_t* chars, size_t count) {
    if (count == 0) return true;
    const bool heldIsStable = held_.empty() || (held_.size() == 1 && composer_.IsStable(held_[0]));
    if (!simplifier_ && heldIsStable && !composer_.NeedsWork(chars, count)) {
      // The usual case: nothing to compose. The last character waits for the next piece,
      // which may start with a mark that combines with it.
      if (!held_.empty() && !next_.Take(held_.data(), 1)) return false;
      if (!next_.Take(chars, count - 1)) return false;
      held_.assign(1, chars[count - 1]);
      return true;
    }
    held_.append(chars, count);
    return Pass(Ready());
  }
  bool Finish() { return Pass(held_.size()); }
  bool SimplifyFailed() const { return simplifyFailed_; }

 private:
  // How many held characters can go on now.
  size_t Ready() const {
    size_t ready = held_.size() - CComposer::OpenTail(composer_, held_.data(), held_.size());
    if (simplifier_) {
      const size_t lineEnd =
          ready == 0 ? std::u32string::npos : held_.find_last_of(U'\n', ready - 1);
      if (lineEnd != std::u32string::npos) {
        ready = lineEnd + 1;
      } else if (held_.size() < kLongestHeldLine) {
        ready = 0;
      }
    }
    // A text that never lets go (no line end, or marks without end) goes on in large pieces.
    if (ready == 0 && held_.size() >= kLongestHeldLine) ready = held_.size();
    return ready;
  }

  bool Pass(size_t ready) {
    if (ready == 0) return true;
    std::u32string piece = held_.substr(0, ready);
    held_.erase(0, ready);
    if (composer_.NeedsWork(piece.data(), piece.size())) piece = composer_.Compose(piece);
    if (simplifier_ && !Simplify(piece)) {
      simplifyFailed_ = true;
      return false;
    }
    return next_.Take(piece.data(), piece.size());
  }

  bool Simplify(std::u32string& piece) {
    std::string utf8, simplified;
    utf8.reserve(piece.size() * 3);
    for (char32_t c : piece) AppendUtf8(c, utf8);
    if (!simplifier_->Convert(utf8, simplified)) return false;
    // OpenCC gives back UTF-8; anything else is refused rather than guessed at.
    std::u32string after;
    if (!DecodeUtf8(simplified, after)) return false;
    result_.simplified += CountChangedCharacters(piece, after);
    piece = std::move(after);
    return true;
  }

  const CComposer& composer_;
  const CHanSimplifier* simplifier_;
  CharEncoder& next_;
  SourceTextResult& result_;
  std::u32string held_;
  bool simplifyFailed_ = false;
};

std::string CodePageTitle(CodePage codePage) {
  const char* name = GetCodePageName(codePage);
  if (!name) return "code page " + std::to_string(codePage);
  if (codePage == kGb2312) return name;
  return std::string(name) + " (" + WindowsCodePageFor(codePage) + ")";
}

// The files of one pass: the source, and the temporary text that is removed again unless the
// pass hands it on.
struct PassFiles {
  UniqueFd in;
  TempFile temp;
  UniqueFd out;
  ~PassFiles() {
    if (!temp.path.empty()) Remove();
  }
  void Remove() {
    out.Reset();
    RemoveTempFile(temp.path);
    temp.path.clear();
  }
};

// Why a pass over the text ended.
enum class PassEnd {
  kDone,
  kFailed,   // `failure` says why
  kRestart,  // a Han character that GB2312 lacks came by: again, making the text simplified
};

// One pass of the raw text's bytes through the stages.
PassEnd CopyRaw(int in, uint64_t offset, TextSink& head, std::string& failure,
                const std::string& sourcePath) {
  std::vector<char> input(kChunk);
  for (int error = 0;;) {
    const int64_t n = ReadAt(in, offset, input.data(), kChunk, error);
    if (n < 0) {
      failure = "cannot read " + sourcePath + ": " + ErrorText(error);
      return PassEnd::kFailed;
    }
    if (n == 0) return PassEnd::kDone;
    offset += static_cast<uint64_t>(n);
    if (!head.Write(std::string_view(input.data(), static_cast<size_t>(n))))
      return PassEnd::kFailed;
  }
}

// What one decoding pass needs to know.
struct DecodeJob {
  const std::string& sourcePath;
  const std::string& encoding;
  int in;
  uint64_t start;
  bool mayRestart;  // stop at the first Han character the code page lacks
};

// Decodes the text from `job.start` and hands its characters to `stage`.
PassEnd Decode(const DecodeJob& job, TextCodec& decoder, UnicodeStage& stage,
               const CharEncoder& encoder, std::string& failure) {
  std::vector<char> input(kChunk + 16);
  std::vector<char32_t> chars(kChunk);
  size_t have = 0;
  uint64_t offset = job.start;  // file offset of input[0]
  auto invalidAt = [&](uint64_t at, const char* what) {
    failure = job.sourcePath + " is not valid " + job.encoding + ": " + what + " at byte offset " +
              std::to_string(at);
    return PassEnd::kFailed;
  };
  for (int error = 0;;) {
    const int64_t n = ReadAt(job.in, offset + have, input.data() + have, kChunk, error);
    if (n < 0) {
      failure = "cannot read " + job.sourcePath + ": " + ErrorText(error);
      return PassEnd::kFailed;
    }
    have += static_cast<size_t>(n);
    const bool end = n == 0;
    std::string_view in(input.data(), have);
    for (;;) {
      int why = 0;
      const size_t count =
          end && in.empty() ? decoder.FinishDecode(chars, why) : decoder.Decode(in, chars, why);
      if (!stage.Take(chars.data(), count)) return PassEnd::kFailed;
      if (job.mayRestart && encoder.MetUnheldHan()) return PassEnd::kRestart;
      if (why == 0) break;
      if (why == E2BIG) continue;
      const uint64_t at = offset + static_cast<uint64_t>(in.data() - input.data());
      if (why == EILSEQ) return invalidAt(at, "an invalid byte sequence");
      if (why == EINVAL && end) return invalidAt(at, "the text ends inside a character");
      break;  // EINVAL: a character cut by the end of this piece; more input follows
    }
    if (end) {
      if (!in.empty()) return invalidAt(offset, "the text ends inside a character");
      return PassEnd::kDone;
    }
    offset += static_cast<uint64_t>(in.data() - input.data());
    std::memmove(input.data(), in.data(), in.size());
    have = in.size();
  }
}

}  // namespace

bool IsKnownInputEncoding(const std::string& name) {
  return !name.empty() && TextCodec::Decoder(name).IsOpen();
}

std::string ReplacedSummary(const SourceTextResult& result, CodePage codePage) {
  if (result.replaced == 0) return std::string();
  char where[96];
  std::snprintf(where, sizeof where, "line %llu, column %llu (U+%04X)",
                static_cast<unsigned long long>(result.firstLine),
                static_cast<unsigned long long>(result.firstColumn),
                static_cast<unsigned>(result.firstChar));
  const bool one = result.replaced == 1;
  return std::to_string(result.replaced) + (one ? " character" : " characters") + " that " +
         CodePageTitle(codePage) + " cannot hold " + (one ? "was" : "were") +
         " transliterated or replaced by \"?\"; " + (one ? "it is at " : "the first is at ") +
         where;
}

std::string SimplifiedSummary(const SourceTextResult& result) {
  if (result.simplified == 0) return std::string();
  const bool one = result.simplified == 1;
  return std::to_string(result.simplified) +
         (one ? " traditional Chinese character was" : " traditional Chinese characters were") +
         " made simplified (OpenCC t2s)";
}

CSourceTextPass::CSourceTextPass(std::string sourcePath, std::string inputEncoding,
                                 CodePage codePage)
    : sourcePath_(std::move(sourcePath)),
      inputEncoding_(std::move(inputEncoding)),
      codePage_(codePage) {}

void CSourceTextPass::AddStage(TextStageFactory stage) {
  stages_.push_back(std::move(stage));
}

namespace {

// Everything one pass over the text uses; a pass may run twice (see PassEnd::kRestart).
struct PassSetup {
  const std::string& sourcePath;
  const std::string& encoding;  // empty: the bytes go to the stages as they are
  const std::vector<TextStageFactory>& stages;
  int in;
  int out;
  uint64_t start;
  CCodePageCharset* charset;  // with an encoding
  TextCodec* decoder;
  bool mayRestart;
};

std::string WriteFailure(const std::string& sourcePath, int error) {
  return "cannot write the text of " + sourcePath + " to a temporary file in " + TempDirectory() +
         ": " + ErrorText(error);
}

PassEnd PassOnce(const PassSetup& setup, const CHanSimplifier* simplifier, SourceTextResult& result,
                 std::string& failure) {
  if (ftruncate(setup.out, 0) != 0) {
    failure = WriteFailure(setup.sourcePath, errno);
    return PassEnd::kFailed;
  }
  StageChain chain(setup.out, setup.stages);
  PassEnd end = PassEnd::kDone;
  bool simplifyFailed = false;
  if (!setup.charset) {
    end = CopyRaw(setup.in, setup.start, chain.Head(), failure, setup.sourcePath);
  } else {
    setup.decoder->Reset();
    const CComposer composer;
    CharEncoder encoder(*setup.charset, chain.Head(), result);
    UnicodeStage stage(composer, simplifier, encoder, result);
    const DecodeJob job{setup.sourcePath, setup.encoding, setup.in, setup.start,
                        setup.mayRestart && !simplifier};
    end = Decode(job, *setup.decoder, stage, encoder, failure);
    if (end == PassEnd::kDone && !(stage.Finish() && encoder.Flush())) end = PassEnd::kFailed;
    if (end == PassEnd::kDone && job.mayRestart && encoder.MetUnheldHan()) end = PassEnd::kRestart;
    simplifyFailed = stage.SimplifyFailed();
  }
  if (end == PassEnd::kDone && !chain.Head().Finish()) end = PassEnd::kFailed;
  if (end == PassEnd::kFailed && failure.empty()) {
    failure = simplifyFailed ? "OpenCC could not make the text of " + setup.sourcePath +
                                   " simplified; --simplified never builds it as it is"
                             : WriteFailure(setup.sourcePath, chain.Error());
  }
  return end;
}

// Opens the source and creates the temporary text; false with the reason otherwise.
bool OpenPassFiles(const std::string& sourcePath, PassFiles& files, std::string& failure) {
  int error = 0;
  files.in = OpenRegularFileForReading(sourcePath, error);
  if (!files.in.IsOpen()) {
    failure = "cannot read " + sourcePath + ": " + ErrorText(error);
    return false;
  }
  files.temp = CreateTempFile();
  if (files.temp.path.empty()) {
    failure =
        "cannot create a temporary file in " + TempDirectory() + ": " + ErrorText(files.temp.error);
    return false;
  }
  files.out = OpenFile(files.temp.path, O_WRONLY | O_TRUNC, error);
  if (!files.out.IsOpen()) {
    failure = "cannot write a temporary file in " + TempDirectory() + ": " + ErrorText(error);
    return false;
  }
  return true;
}

}  // namespace

SourceTextResult CSourceTextPass::Run(std::string& textPath) {
  SourceTextResult result;
  textPath.clear();
  auto fail = [&](std::string why) {
    result = SourceTextResult{};
    result.status = SourceTextResult::Status::kFailed;
    result.failure = std::move(why);
    return result;
  };

  // An e-book is read into UTF-8 text first, which then goes the way of any UTF-8 text.
  CEbookSource ebook;
  std::string ebookFailure;
  if (!ebook.Read(sourcePath_, inputEncoding_, &ebookFailure)) return fail(ebookFailure);
  const std::string& inputPath = ebook.IsEbook() ? ebook.TextPath() : sourcePath_;
  // A reader of a text's raw bytes gives a text that is taken as any text is.
  const bool bookText = ebook.IsEbook() && ebook.Format().output == FormatOutput::kBookText;
  const std::string inputEncoding = bookText ? "UTF-8" : inputEncoding_;

  // Which encoding to read, and from which offset (past a byte-order mark that auto found).
  std::string encoding;
  uint64_t start = 0;
  if (IsAutoInputEncoding(inputEncoding)) {
    const SourceTextSniff sniff = SniffSourceText(inputPath);
    if (!sniff.readable) return fail("cannot read " + sourcePath_ + ": " + ErrorText(sniff.error));
    encoding = sniff.encoding;
    start = sniff.bomLength;
  } else if (!IsRawInputEncoding(inputEncoding)) {
    encoding = inputEncoding;
  }

  std::unique_ptr<CCodePageCharset> charset;
  if (!encoding.empty()) {
    charset = CCodePageCharset::Create(codePage_);
    if (!charset) {
      // A code page outside the four has no set to convert into; auto then keeps the text as
      // it is, as for any book of such a code page.
      if (!IsAutoInputEncoding(inputEncoding))
        return fail("cannot convert " + sourcePath_ + " from " + encoding + ": " +
                    CodePageTitle(codePage_) + " has no character set");
      encoding.clear();
      start = 0;
    }
  }
  // A text taken as it is needs no pass, unless it is a reader's text (a PalmDoc's bytes, say),
  // which lives in the e-book's temporary file: then it is copied into the pass's own.
  if (encoding.empty() && stages_.empty() && !ebook.IsEbook()) {
    textPath = sourcePath_;
    return result;
  }

  TextCodec decoder = TextCodec::Decoder(encoding.empty() ? std::string(kUtf32Native) : encoding);
  if (!decoder.IsOpen())
    return fail("cannot convert " + sourcePath_ + ": iconv does not know the encoding " + encoding);
  PassFiles files;
  std::string failure;
  if (!OpenPassFiles(inputPath, files, failure)) return fail(failure);

  const bool gb2312 = charset && codePage_ == kGb2312;
  const PassSetup setup{
      sourcePath_,    encoding,        stages_,
      files.in.Get(), files.out.Get(), start,
      charset.get(),  &decoder,        gb2312 && simplified_ == SimplifiedChinese::kAuto};
  std::unique_ptr<CHanSimplifier> simplifier;
  for (bool simplify = gb2312 && simplified_ == SimplifiedChinese::kAlways;;) {
    if (simplify && !simplifier) {
      simplifier = CHanSimplifier::Create(&failure);
      if (!simplifier)
        return fail(failure + "; --simplified never builds " + sourcePath_ + " as it is");
    }
    result = SourceTextResult{};
    if (charset) {
      result.status = SourceTextResult::Status::kConverted;
      result.encoding = bookText ? ebook.Format().name : encoding;
    }
    const PassEnd end = PassOnce(setup, simplifier.get(), result, failure);
    if (end == PassEnd::kFailed) return fail(failure);
    if (end == PassEnd::kDone) break;
    simplify = true;
  }
  const int error = files.out.Reset();
  if (error != 0) return fail(WriteFailure(sourcePath_, error));
  textPath = files.temp.path;
  files.temp.path.clear();  // handed on: the caller removes it
  result.warnings = ebook.Info().warnings;
  return result;
}

}  // namespace tavolin
