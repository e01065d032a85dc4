#include "book/source_text.h"

#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "book/binary_file.h"
#include "book/ebook_source.h"
#include "font/code_page_charset.h"
#include "platform/temp_file.h"

namespace tavolin {
namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);
constexpr size_t kChunk = 1 << 16;

// The length of the UTF-8 sequence that starts with `lead`, 0 when no sequence does.
size_t Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;  // a continuation byte, or the start of an overlong pair
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// Checks bytes of a text for UTF-8. Returns how many bytes form whole, valid sequences; the
// rest (at most 3 bytes) starts a sequence that the next piece must complete. `invalid` is set
// when a sequence is wrong: a stray continuation byte, an overlong form, a UTF-16 surrogate, a
// code point above U+10FFFF.
size_t CheckUtf8(const uint8_t* p, size_t n, bool& invalid, bool& highBytes) {
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: most of a text in a Latin script is ASCII.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const uint8_t lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    highBytes = true;
    const size_t length = Utf8SequenceLength(lead);
    if (length == 0) {
      invalid = true;
      return i;
    }
    if (i + length > n) {
      // Cut at the piece's end: what is there must still be able to go on.
      for (size_t k = i + 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
          invalid = true;
          return i;
        }
      }
      return i;
    }
    for (size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        invalid = true;
        return i;
      }
    }
    const uint8_t second = p[i + 1];
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
      invalid = true;
      return i;
    }
    i += length;
  }
  return i;
}

bool IsAuto(const std::string& encoding) {
  return encoding.empty() || strcasecmp(encoding.c_str(), kInputEncodingAuto) == 0;
}
bool IsRaw(const std::string& encoding) {
  return strcasecmp(encoding.c_str(), kInputEncodingRaw) == 0;
}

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

// Turns UTF-32 characters into code-page bytes, counting and placing the characters that the
// code page cannot hold, and hands the bytes on in pieces of about kChunk.
class CharEncoder {
 public:
  CharEncoder(CCodePageCharset& charset, TextSink& next) : charset_(charset), next_(next) {
    out_.reserve(kChunk + 64);
  }

  bool Take(const unsigned char* chars, size_t count, SourceTextResult& result) {
    for (size_t i = 0; i < count; ++i, chars += 4) {
      const char32_t c = char32_t{chars[0]} | char32_t{chars[1]} << 8 | char32_t{chars[2]} << 16 |
                         char32_t{chars[3]} << 24;
      if (atStart_) {
        atStart_ = false;
        if (c == 0xFEFF) continue;  // a byte-order mark that the decoder passed on
      }
      if (!charset_.Encode(c, out_)) {
        if (result.replaced++ == 0) {
          result.firstLine = line_;
          result.firstColumn = column_ + 1;
          result.firstChar = c;
        }
        charset_.Transliterate(c, out_);
      }
      if (result.replaced == 0) Advance(c);
      if (out_.size() >= kChunk && !Flush()) return false;
    }
    return true;
  }

  bool Flush() {
    const bool ok = out_.empty() || next_.Write(out_);
    out_.clear();
    return ok;
  }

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
  std::string out_;
  bool atStart_ = true;
  bool afterCr_ = false;
  uint64_t line_ = 1;
  uint64_t column_ = 0;
};

std::string CodePageTitle(CodePage codePage) {
  const char* name = GetCodePageName(codePage);
  if (!name) return "code page " + std::to_string(codePage);
  if (codePage == kGb2312) return name;
  return std::string(name) + " (" + WindowsCodePageFor(codePage) + ")";
}

}  // namespace

SourceTextSniff SniffSourceText(const std::string& path) {
  SourceTextSniff sniff;
  UniqueFd fd = OpenRegularFileForReading(path, sniff.error);
  if (!fd.IsOpen()) return sniff;
  std::vector<uint8_t> buffer(kChunk + 4);
  size_t carried = 0;
  bool first = true, invalid = false;
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer.data() + carried, kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      sniff.error = errno;
      return sniff;
    }
    const size_t have = carried + static_cast<size_t>(n);
    if (first) {
      first = false;
      static const struct {
        const char* bytes;
        size_t length;
        const char* encoding;
      } kMarks[] = {
          {"\xEF\xBB\xBF", 3, "UTF-8"}, {"\xFF\xFE", 2, "UTF-16LE"}, {"\xFE\xFF", 2, "UTF-16BE"}};
      for (const auto& mark : kMarks) {
        if (have >= mark.length && std::memcmp(buffer.data(), mark.bytes, mark.length) == 0) {
          sniff.readable = true;
          sniff.encoding = mark.encoding;
          sniff.bomLength = mark.length;
          sniff.highBytes = true;
          return sniff;
        }
      }
    }
    if (n == 0) {
      // A sequence cut short by the end of the file is not UTF-8.
      if (carried > 0) invalid = true;
      break;
    }
    const size_t valid = CheckUtf8(buffer.data(), have, invalid, sniff.highBytes);
    if (invalid) break;
    carried = have - valid;
    std::memmove(buffer.data(), buffer.data() + valid, carried);
  }
  sniff.readable = true;
  if (!invalid && sniff.highBytes) sniff.encoding = "UTF-8";
  return sniff;
}

bool IsKnownInputEncoding(const std::string& name) {
  if (name.empty()) return false;
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == kNoIconv) return false;
  iconv_close(cd);
  return true;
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

CSourceTextPass::CSourceTextPass(std::string sourcePath, std::string inputEncoding,
                                 CodePage codePage)
    : sourcePath_(std::move(sourcePath)),
      inputEncoding_(std::move(inputEncoding)),
      codePage_(codePage) {}

void CSourceTextPass::AddStage(TextStageFactory stage) {
  stages_.push_back(std::move(stage));
}

SourceTextResult CSourceTextPass::Run(std::string& textPath) {
  SourceTextResult result;
  textPath.clear();
  auto fail = [&](std::string why) {
    result.status = SourceTextResult::Status::kFailed;
    result.failure = std::move(why);
    return result;
  };

  // An e-book is read into UTF-8 text first, which then goes the way of any UTF-8 text.
  CEbookSource ebook;
  std::string ebookFailure;
  if (!ebook.Read(sourcePath_, inputEncoding_, &ebookFailure)) return fail(ebookFailure);
  result.warnings = ebook.Info().warnings;
  const std::string& inputPath = ebook.IsEbook() ? ebook.TextPath() : sourcePath_;
  const std::string inputEncoding = ebook.IsEbook() ? "UTF-8" : inputEncoding_;

  // Which encoding to read, and from which offset (past a byte-order mark that auto found).
  std::string encoding;
  uint64_t start = 0;
  if (IsAuto(inputEncoding)) {
    const SourceTextSniff sniff = SniffSourceText(inputPath);
    if (!sniff.readable) return fail("cannot read " + sourcePath_ + ": " + ErrorText(sniff.error));
    encoding = sniff.encoding;
    start = sniff.bomLength;
  } else if (!IsRaw(inputEncoding)) {
    encoding = inputEncoding;
  }

  std::unique_ptr<CCodePageCharset> charset;
  if (!encoding.empty()) {
    charset = CCodePageCharset::Create(codePage_);
    if (!charset) {
      // A code page outside the four has no set to convert into; auto then keeps the text as
      // it is, as for any book of such a code page.
      if (IsAuto(inputEncoding)) {
        encoding.clear();
      } else {
        return fail("cannot convert " + sourcePath_ + " from " + encoding + ": " +
                    CodePageTitle(codePage_) + " has no character set");
      }
    }
  }
  if (encoding.empty() && stages_.empty()) {
    textPath = sourcePath_;
    return result;
  }

  iconv_t decoder = kNoIconv;
  if (!encoding.empty()) {
    decoder = iconv_open("UTF-32LE", encoding.c_str());
    if (decoder == kNoIconv)
      return fail("cannot convert " + sourcePath_ + ": iconv does not know the encoding " +
                  encoding);
  }
  struct DecoderCloser {
    iconv_t cd;
    ~DecoderCloser() {
      if (cd != kNoIconv) iconv_close(cd);
    }
  } closer{decoder};

  int error = 0;
  UniqueFd in = OpenRegularFileForReading(inputPath, error);
  if (!in.IsOpen()) return fail("cannot read " + sourcePath_ + ": " + ErrorText(error));
  TempFile temp = CreateTempFile();
  if (temp.path.empty())
    return fail("cannot create a temporary file in " + TempDirectory() + ": " +
                ErrorText(temp.error));
  UniqueFd out = OpenFile(temp.path, O_WRONLY | O_TRUNC, error);
  auto failRemoving = [&](std::string why) {
    out.Reset();
    unlink(temp.path.c_str());
    return fail(std::move(why));
  };
  if (!out.IsOpen())
    return failRemoving("cannot write a temporary file in " + TempDirectory() + ": " +
                        ErrorText(error));

  // The stages, built from the file backwards: each passes its text on to the one after it.
  FileSink file(out.Get());
  std::vector<std::unique_ptr<TextSink>> stages;
  TextSink* head = &file;
  for (auto it = stages_.rbegin(); it != stages_.rend(); ++it) {
    stages.push_back((*it)(*head));
    head = stages.back().get();
  }
  auto writeFailure = [&]() {
    return "cannot write the text of " + sourcePath_ + " to a temporary file in " +
           TempDirectory() + ": " + ErrorText(file.Error() ? file.Error() : EIO);
  };

  std::vector<char> input(kChunk + 16);
  size_t have = 0;
  uint64_t offset = start;  // file offset of input[0]
  if (decoder == kNoIconv) {
    // Raw, for the stages: the bytes as they are.
    for (;;) {
      const int64_t n = ReadAt(in.Get(), offset, input.data(), kChunk, error);
      if (n < 0) return failRemoving("cannot read " + sourcePath_ + ": " + ErrorText(error));
      if (n == 0) break;
      offset += static_cast<uint64_t>(n);
      if (!head->Write(std::string_view(input.data(), static_cast<size_t>(n))))
        return failRemoving(writeFailure());
    }
  } else {
    result.status = SourceTextResult::Status::kConverted;
    result.encoding = ebook.IsEbook() ? EbookKindName(ebook.Kind()) : encoding;
    CharEncoder encoder(*charset, *head);
    std::vector<unsigned char> chars(kChunk);
    auto invalidAt = [&](uint64_t at, const char* what) {
      return failRemoving(sourcePath_ + " is not valid " + encoding + ": " + what +
                          " at byte offset " + std::to_string(at));
    };
    for (;;) {
      const int64_t n = ReadAt(in.Get(), offset + have, input.data() + have, kChunk, error);
      if (n < 0) return failRemoving("cannot read " + sourcePath_ + ": " + ErrorText(error));
      have += static_cast<size_t>(n);
      const bool end = n == 0;
      char* inPtr = input.data();
      size_t inLeft = have;
      for (;;) {
        char* outPtr = reinterpret_cast<char*>(chars.data());
        size_t outLeft = chars.size();
        const size_t rc = end && inLeft == 0 ? iconv(decoder, nullptr, nullptr, &outPtr, &outLeft)
                                             : iconv(decoder, &inPtr, &inLeft, &outPtr, &outLeft);
        const int why = errno;
        if (!encoder.Take(chars.data(), (chars.size() - outLeft) / 4, result))
          return failRemoving(writeFailure());
        if (rc != static_cast<size_t>(-1)) break;
        if (why == E2BIG) continue;
        const uint64_t at = offset + static_cast<uint64_t>(inPtr - input.data());
        if (why == EILSEQ) return invalidAt(at, "an invalid byte sequence");
        if (why == EINVAL && end) return invalidAt(at, "the text ends inside a character");
        break;  // EINVAL: a character cut by the end of this piece; more input follows
      }
      if (end) {
        if (inLeft > 0) return invalidAt(offset, "the text ends inside a character");
        break;
      }
      offset += static_cast<uint64_t>(inPtr - input.data());
      std::memmove(input.data(), inPtr, inLeft);
      have = inLeft;
    }
    if (!encoder.Flush()) return failRemoving(writeFailure());
  }
  if (!head->Finish()) return failRemoving(writeFailure());
  while (!stages.empty()) stages.pop_back();  // the first stage first: it holds the next
  error = out.Reset();
  if (error != 0) {
    return failRemoving("cannot write the text of " + sourcePath_ + " to a temporary file in " +
                        TempDirectory() + ": " + ErrorText(error));
  }
  textPath = temp.path;
  return result;
}

}  // namespace tavolin
