#include "book/text_chain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "ebook/ebook_reader.h"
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
// The characters at the start of a text whose letters tell whether it is Japanese.
constexpr uint64_t kLettersCounted = 1 << 20;

// How one pass over the text went, shared by its stages: why a stage refused more text.
struct PassState {
  bool restart = false;         // a Han character GB2312 lacks: again, making it simplified
  bool simplifyFailed = false;  // OpenCC refused
  std::string failure;          // a fault of the text (or of its reading), in one line
};

// A stage that takes characters.
class CharSink {
 public:
  virtual ~CharSink() = default;
  virtual bool Take(const char32_t* chars, size_t count) = 0;
  virtual bool Finish() = 0;
};

// Turns characters into code-page bytes, counting and placing the characters that the code
// page cannot hold, and hands the bytes on in pieces of about kChunk. With `mayRestart` it stops
// at the first Han character the code page lacks, unless the text so far is Japanese (its
// kanji are no traditional Chinese: they keep the forms the code page holds).
class CharEncoder final : public CharSink {
 public:
  CharEncoder(CCodePageCharset& charset, TextSink& next, SourceTextResult& result, PassState& state,
              bool mayRestart)
      : charset_(charset), next_(next), result_(result), state_(state), mayRestart_(mayRestart) {
    out_.reserve(kChunk + 64);
  }

  bool Take(const char32_t* chars, size_t count) override {
    if (mayRestart_) CountLetters(chars, count);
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
    if (mayRestart_ && metUnheldHan_) {
      if (!IsJapaneseByKana(letters_, kana_)) {
        state_.restart = true;
        return false;
      }
      mayRestart_ = false;
    }
    return true;
  }
  bool Finish() override { return Flush(); }

 private:
  // The letters and kana of the text's start, which tell a Japanese text.
  void CountLetters(const char32_t* chars, size_t count) {
    for (size_t i = 0; i < count && counted_ < kLettersCounted; ++i, ++counted_) {
      if (ScriptOfLetter(chars[i]) == LetterScript::kNone) continue;
      ++letters_;
      kana_ += IsKana(chars[i]);
    }
  }

  bool Flush() {
    const bool ok = out_.empty() || next_.Write(out_);
    out_.clear();
    return ok;
  }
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
  PassState& state_;
  bool mayRestart_;
  uint64_t counted_ = 0, letters_ = 0, kana_ = 0;
  std::string out_;
  bool atStart_ = true;
  bool afterCr_ = false;
  bool metUnheldHan_ = false;
  uint64_t line_ = 1;
  uint64_t column_ = 0;
};

// Characters as UTF-8, for a text as it is read.
class Utf8Encoder final : public CharSink {
 public:
  explicit Utf8Encoder(TextSink& next) : next_(next) {}
  bool Take(const char32_t* chars, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      if (atStart_) {
        atStart_ = false;
        if (chars[i] == 0xFEFF) continue;  // a byte-order mark that the decoder passed on
      }
      AppendUtf8(chars[i], out_);
    }
    if (out_.size() < kChunk) return true;
    return Finish();
  }
  bool Finish() override {
    const bool ok = out_.empty() || next_.Write(out_);
    out_.clear();
    return ok;
  }

 private:
  TextSink& next_;
  std::string out_;
  bool atStart_ = true;
};

// Between the decoder and the encoder: composes the text (NFC) and, for a book that asks for
// it, makes it simplified. Characters that may still combine with what follows, and for the
// simplifier the end of a line that has not ended yet, are held until the next piece.
class UnicodeStage final : public CharSink {
 public:
  UnicodeStage(const CComposer& composer, const CHanSimplifier* simplifier, CharSink& next,
               SourceTextResult& result, PassState& state)
      : composer_(composer), simplifier_(simplifier), next_(next), result_(result), state_(state) {}

  bool Take(const char32_t* chars, size_t count) override {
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
  bool Finish() override { return Pass(held_.size()) && next_.Finish(); }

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
      state_.simplifyFailed = true;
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
  CharSink& next_;
  SourceTextResult& result_;
  PassState& state_;
  std::u32string held_;
};

// Bytes of the source's encoding into characters. A fault names the source, the encoding and
// its byte offset, counted from the start of the file (`start` is where the decoding began).
class DecodeStage final : public TextSink {
 public:
  DecodeStage(TextCodec& decoder, CharSink& next, PassState& state, std::string what,
              std::string encoding, uint64_t start)
      : decoder_(decoder),
        next_(next),
        state_(state),
        what_(std::move(what)),
        encoding_(std::move(encoding)),
        offset_(start) {
    decoder_.Reset();
  }

  bool Write(std::string_view bytes) override {
    if (held_.empty()) return Decode(bytes, false);
    held_.append(bytes);
    const std::string held = std::move(held_);
    held_.clear();
    return Decode(held, false);
  }
  bool Finish() override { return Decode(std::exchange(held_, {}), true) && next_.Finish(); }

 private:
  // Decodes what it can of `bytes`; a character cut by their end waits for the next piece,
  // unless they are the last.
  bool Decode(std::string_view bytes, bool end) {
    std::string_view in = bytes;
    for (;;) {
      int why = 0;
      const size_t count =
          end && in.empty() ? decoder_.FinishDecode(chars_, why) : decoder_.Decode(in, chars_, why);
      if (!next_.Take(chars_.data(), count)) return false;
      if (why == 0) break;
      if (why == E2BIG) continue;
      if (why == EILSEQ) return Invalid(At(bytes, in), "an invalid byte sequence");
      if (end) return Invalid(At(bytes, in), "the text ends inside a character");
      break;  // EINVAL: a character cut by the end of this piece; more input follows
    }
    if (end) return in.empty() || Invalid(At(bytes, in), "the text ends inside a character");
    offset_ = At(bytes, in);
    held_.assign(in);
    return true;
  }
  // The file offset of the first byte of `in`, the part of `bytes` not decoded yet.
  uint64_t At(std::string_view bytes, std::string_view in) const {
    return offset_ + static_cast<uint64_t>(in.data() - bytes.data());
  }
  bool Invalid(uint64_t at, const char* what) {
    state_.failure = what_ + " is not valid " + encoding_ + ": " + what + " at byte offset " +
                     std::to_string(at);
    return false;
  }

  TextCodec& decoder_;
  CharSink& next_;
  PassState& state_;
  const std::string what_, encoding_;
  uint64_t offset_;  // the file offset of the first byte not yet decoded
  std::string held_;
  std::vector<char32_t> chars_ = std::vector<char32_t>(kChunk);
};

// The stages in front of the destination, built from it backwards: each passes its text on to
// the one after it.
class StageChain {
 public:
  StageChain(TextSink& destination, const std::vector<TextStageFactory>& factories) {
    head_ = &destination;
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

 private:
  std::vector<std::unique_ptr<TextSink>> stages_;
  TextSink* head_;
};

std::string CodePageTitle(CodePage codePage) {
  const char* name = GetCodePageName(codePage);
  if (!name) return "code page " + std::to_string(codePage);
  if (codePage == kGb2312) return name;
  return std::string(name) + " (" + WindowsCodePageFor(codePage) + ")";
}

std::string WriteFailure(const std::string& sourcePath, const std::string& where, int error) {
  return "cannot write the text of " + sourcePath + " to " + where + ": " + ErrorText(error);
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

namespace {

// Why a pass over the text ended.
enum class PassEnd {
  kDone,
  kFailed,   // `failure` says why
  kRestart,  // a Han character that GB2312 lacks came by: again, making the text simplified
};

// Everything one pass over the text uses; a pass may run twice (see PassEnd::kRestart).
struct PassSetup {
  const SourceText& source;
  const std::string& inputEncoding;
  const std::string& encoding;  // empty: the bytes go to the stages as they are
  uint64_t start;               // where the text starts after a byte-order mark
  const std::vector<TextStageFactory>& stages;
  CCodePageCharset* charset;  // none: as read, in UTF-8
  TextCodec* decoder;
  bool mayRestart;
};

// The first stage: the source's bytes from `start`, read from its file or given by its reader.
// False when a stage refused them, or the reading failed (with the reason in `state`).
bool ReadSource(const PassSetup& setup, TextSink& head, SourceTextResult& result,
                PassState& state) {
  const SourceText& source = setup.source;
  const std::string& path = source.path;
  if (source.format->IsRead() && !IsRawInputEncoding(setup.inputEncoding)) {
    EbookReadOptions options;
    if (!IsAutoInputEncoding(setup.inputEncoding)) options.encoding = setup.inputEncoding;
    uint64_t skip = setup.start;
    bool refused = false;
    const TextPieceSink sink = [&](std::string_view piece) {
      const size_t skipped = static_cast<size_t>(std::min<uint64_t>(skip, piece.size()));
      skip -= skipped;
      refused = !head.Write(piece.substr(skipped));
      return !refused;
    };
    EbookInfo info;
    std::string failure;
    const bool read = ReadEbook(path, *source.format, options, sink, info, &failure);
    result.warnings.insert(result.warnings.end(), info.warnings.begin(), info.warnings.end());
    if (!read && !refused) state.failure = failure;
    return read;
  }
  int error = 0;
  UniqueFd in = OpenRegularFileForReading(path, error);
  std::vector<char> piece(kChunk);
  for (uint64_t offset = setup.start; in.IsOpen();) {
    const int64_t n = ReadAt(in.Get(), offset, piece.data(), piece.size(), error);
    if (n < 0) break;
    if (n == 0) return true;
    offset += static_cast<uint64_t>(n);
    if (!head.Write(std::string_view(piece.data(), static_cast<size_t>(n)))) return false;
  }
  state.failure = "cannot read " + path + ": " + ErrorText(error);
  return false;
}

// One pass over the text into `destination`.
PassEnd PassOnce(const PassSetup& setup, const CHanSimplifier* simplifier,
                 TextDestination& destination, SourceTextResult& result, std::string& failure) {
  PassState state;
  StageChain chain(destination, setup.stages);
  bool ok = false;
  if (setup.encoding.empty()) {
    ok = ReadSource(setup, chain.Head(), result, state);
  } else {
    const CComposer composer;
    std::unique_ptr<CharSink> encoder;
    if (setup.charset) {
      encoder = std::make_unique<CharEncoder>(*setup.charset, chain.Head(), result, state,
                                              setup.mayRestart && !simplifier);
    } else {
      encoder = std::make_unique<Utf8Encoder>(chain.Head());
    }
    UnicodeStage unicode(composer, simplifier, *encoder, result, state);
    CharSink& first = setup.charset ? static_cast<CharSink&>(unicode) : *encoder;
    DecodeStage decode(*setup.decoder, first, state, setup.source.path, setup.encoding,
                       setup.start);
    ok = ReadSource(setup, decode, result, state) && decode.Finish();
  }
  if (ok) ok = chain.Head().Finish();
  if (state.restart) return PassEnd::kRestart;
  if (ok) return PassEnd::kDone;
  failure = state.failure;
  if (failure.empty())
    failure = WriteFailure(setup.source.path, destination.Where(),
                           destination.Error() ? destination.Error() : EIO);
  if (state.simplifyFailed) {
    failure = "OpenCC could not make the text of " + setup.source.path +
              " simplified; --simplified never builds it as it is";
  }
  return PassEnd::kFailed;
}

}  // namespace

TextChain::TextChain(const SourceText& source, std::string inputEncoding, CodePage codePage)
    : TextChain(source, std::move(inputEncoding), std::optional<CodePage>(codePage)) {}

TextChain TextChain::AsRead(const SourceText& source, std::string inputEncoding) {
  return TextChain(source, std::move(inputEncoding), std::nullopt);
}

TextChain::TextChain(const SourceText& source, std::string inputEncoding,
                     std::optional<CodePage> codePage)
    : source_(source), inputEncoding_(std::move(inputEncoding)), codePage_(codePage) {
  const bool raw = IsRawInputEncoding(inputEncoding_);
  // A book's text from a reader is UTF-8, whatever the input encoding named for its file.
  const bool bookText = !raw && source_.IsBookText();
  const bool isAuto = IsAutoInputEncoding(inputEncoding_);
  if (bookText) {
    encoding_ = "UTF-8";
  } else if (isAuto) {
    encoding_ = source_.sniff.encoding;
    start_ = source_.sniff.bomLength;
  } else if (!raw) {
    encoding_ = inputEncoding_;
  }
  if (encoding_.empty() || !codePage_ || CCodePageCharset::Create(*codePage_)) return;
  // A code page outside the four has no set to convert into; auto then keeps the text as it
  // is, as for any book of such a code page.
  if (isAuto && !bookText) {
    encoding_.clear();
    start_ = 0;
    return;
  }
  setupFailure_ = "cannot convert " + source_.path + " from " + encoding_ + ": " +
                  CodePageTitle(*codePage_) + " has no character set";
}

void TextChain::AddStage(TextStageFactory stage) {
  stages_.push_back(std::move(stage));
}

SourceTextResult TextChain::Run(TextDestination& destination) {
  SourceTextResult result;
  auto fail = [&](std::string why) {
    result = SourceTextResult{};
    result.status = SourceTextResult::Status::kFailed;
    result.failure = std::move(why);
    return result;
  };
  if (!setupFailure_.empty()) return fail(setupFailure_);
  if (!source_.Readable())
    return fail("cannot read " + source_.path + ": " + ErrorText(source_.openError));
  if (SourceIsTheText()) return result;
  std::unique_ptr<CCodePageCharset> charset;
  if (!encoding_.empty() && codePage_) charset = CCodePageCharset::Create(*codePage_);
  TextCodec decoder = TextCodec::Decoder(encoding_.empty() ? std::string(kUtf32Native) : encoding_);
  if (!decoder.IsOpen())
    return fail("cannot convert " + source_.path + ": iconv does not know the encoding " +
                encoding_);
  const bool gb2312 = charset && *codePage_ == kGb2312;
  const PassSetup setup{
      source_, inputEncoding_, encoding_, start_,
      stages_, charset.get(),  &decoder,  gb2312 && simplified_ == SimplifiedChinese::kAuto};
  std::unique_ptr<CHanSimplifier> simplifier;
  std::string failure;
  for (bool simplify = gb2312 && simplified_ == SimplifiedChinese::kAlways;;) {
    if (simplify && !simplifier) {
      simplifier = CHanSimplifier::Create(&failure);
      if (!simplifier)
        return fail(failure + "; --simplified never builds " + source_.path + " as it is");
    }
    result = SourceTextResult{};
    if (!encoding_.empty()) {
      result.status = SourceTextResult::Status::kConverted;
      result.encoding = source_.IsBookText() && !IsRawInputEncoding(inputEncoding_)
                            ? source_.format->name
                            : encoding_;
    }
    if (start_ > 0 && !source_.sniff.ignoredMark.empty()) {
      result.warnings.push_back(source_.path + " starts with a " + source_.sniff.ignoredMark +
                                " byte-order mark, but what follows it is UTF-8: the mark is "
                                "left out");
    }
    if (!destination.Clear())
      return fail(WriteFailure(source_.path, destination.Where(), destination.Error()));
    const PassEnd end = PassOnce(setup, simplifier.get(), destination, result, failure);
    if (end == PassEnd::kDone) return result;
    if (end == PassEnd::kFailed) return fail(failure);
    simplify = true;
  }
}

CodePageUtf8Stage::CodePageUtf8Stage(TextSink& next, CodePage codePage)
    : next_(next), framer_(FramerFor(codePage)), charset_(CCodePageCharset::Create(codePage)) {}

CodePageUtf8Stage::~CodePageUtf8Stage() = default;

bool CodePageUtf8Stage::Write(std::string_view bytes) {
  for (char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    uint16_t code = b;
    if (heldLead_ >= 0) {
      code = static_cast<uint16_t>(heldLead_ << 8 | b);
      heldLead_ = -1;
    } else if (framer_.TakesNext(b)) {
      heldLead_ = b;  // a lead byte takes its trail byte with it
      continue;
    }
    AppendUtf8(charset_ ? charset_->Decode(code) : char32_t{0xFFFD}, out_);
  }
  if (out_.size() < kChunk) return true;
  const bool ok = next_.Write(out_);
  out_.clear();
  return ok;
}

bool CodePageUtf8Stage::Finish() {
  if (heldLead_ >= 0)
    AppendUtf8(charset_ ? charset_->Decode(static_cast<uint16_t>(heldLead_)) : char32_t{0xFFFD},
               out_);
  heldLead_ = -1;
  const bool ok = out_.empty() || next_.Write(out_);
  out_.clear();
  return ok && next_.Finish();
}

}  // namespace tavolin
