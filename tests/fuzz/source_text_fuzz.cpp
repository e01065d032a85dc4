// The examination, the code-page guess and the conversion chain on arbitrary text: how "auto"
// sniffs it, the encoding the detector names, composition, traditional Chinese made
// simplified, stand-ins.
//
// Input: input-encoding byte (auto, raw or one of kEncodings), code-page byte, simplified byte,
// then the text as it lies on disk. Besides no crash, no hang and no leak it checks that the
// chain either fails saying why or gives only bytes its code page defines (or "?"), that
// nothing is left in TMPDIR, and that the guess names one of the four code pages.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "book/code_page_guess.h"
#include "book/source_examination.h"
#include "book/text_chain.h"
#include "book/text_store.h"
#include "font/code_page_charset.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

const char* const kEncodings[] = {"auto",      "raw",     "UTF-8",       "UTF-16LE",
                                  "UTF-32BE",  "GB18030", "BIG5",        "EUC-JP",
                                  "SHIFT_JIS", "KOI8-RU", "ISO-2022-JP", "WINDOWS-1258"};

// Whether every character (byte or pair) of `text` is one that `charset` defines.
bool AllDefined(const std::string& text, const CCodePageCharset& charset) {
  const CharFramer framer = FramerFor(charset.GetCodePage());
  for (size_t i = 0; i < text.size();) {
    const FramedChar ch = framer.At(text, i);
    if (!ch.valid || charset.Decode(ch.code) == 0xFFFD) return false;
    i += ch.length;
  }
  return true;
}

size_t TemporaryFiles() {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(getenv("TMPDIR"))))
    count += entry.path().filename().string().rfind("TAV", 0) == 0;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    const std::string texts[] = {
        "plain ASCII\r\n",
        "caf\xC3\xA9 e\xCC\x81 \xC8\x99 \xCE\xAC",                          // UTF-8, NFD
        "\xE8\xAA\xAA\xE6\x98\x8E\xE6\x9B\xB8 \xE4\xB9\xBE\xE7\x87\xA5\n",  // traditional
        std::string("\xFF\xFE\0\0h\0\0\0", 8),                              // UTF-32LE
        std::string("t\0e\0x\0t\0", 8),                                     // UTF-16LE
        "\x1b$B$3$s$K$A$O\x1b(B\n",                                         // ISO-2022-JP
        "\xA4\xA4\xA4\xE5 \xB0\xEA\xA6\x72\n",                              // BIG5
        "\xF0\xD2\xC9\xD7\xC5\xD4 \xA6\xA4\n",                              // KOI8
        // UTF-16LE Chinese without a mark (told by its CJK pattern), a mark before UTF-8, a
        // program: what no text is.
        std::string("-N\x87\x65\x2D\x4E\x87\x65\x0D\x4E\x16\x4E\x4C\x75\x02\x30"
                    "-N\x87\x65\x2D\x4E\x87\x65\x0D\x4E\x16\x4E\x4C\x75\x02\x30\n\0",
                    34),
        "\xFF\xFE\xD0\x9C\xD0\xB8\xD1\x80 \xD0\xB8 \xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE\n",
        std::string("\x7F"
                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                    16),
    };
    uint8_t i = 0;
    for (const std::string& text : texts) {
      Bytes bytes = {0, static_cast<uint8_t>(i % 4), static_cast<uint8_t>(i % 3)};
      Append(bytes, ToBytes(text));
      seed(bytes);
      ++i;
    }
  });
  setenv("TMPDIR", FreshDir("tmp").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const char* encoding = kEncodings[in.U8() % std::size(kEncodings)];
  const CodePage codePage = in.U8() % 4;
  const SimplifiedChinese mode = static_cast<SimplifiedChinese>(in.U8() % 3);
  const fs::path path = ScratchDir() / "text.txt";
  WriteFile(path, in.Rest());

  const SourceText source = ExamineSource(path.string(), encoding, true);
  const CodePageGuess guess = source.guess.value_or(CodePageGuess{});
  if (guess.readable && (guess.codePage < 0 || guess.codePage > 3)) std::abort();

  TextChain chain(source, encoding, codePage);
  chain.SetSimplified(mode);
  SourceTextResult result;
  std::string converted;
  {
    TextStore store;
    result = chain.Run(store);
    store.CopyTo([&](std::string_view piece) {
      converted += piece;
      return true;
    });
  }
  // The store goes with its temporary file, whatever the result.
  if (TemporaryFiles() != 0) std::abort();
  if (result.status == SourceTextResult::Status::kFailed) {
    if (result.failure.empty()) std::abort();  // a failure says why
    return 0;
  }
  if (result.status == SourceTextResult::Status::kConverted) {
    const std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(codePage);
    if (!AllDefined(converted, *charset)) {
      std::fprintf(stderr, "the chain gave a byte that %s does not define\n",
                   WindowsCodePageFor(codePage));
      std::abort();
    }
  }
  return 0;
}
