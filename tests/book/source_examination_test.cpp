// Files taken as texts that are none: a program, a picture, an archive, bytes that are mostly NUL
// or control bytes. The examination says what each looks like; a book whose code page is being
// chosen refuses them, one read raw or in a named encoding is built with a warning. Texts, also
// ones with a few NULs, wide Unicode and the handheld's pixel spaces, are never taken for such.
#include "book/source_examination.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

using test::TempDir;

std::string Bytes(const char* bytes, size_t size) {
  return std::string(bytes, size);
}

// A text of `size` bytes, words and line ends, in which every `every`th byte is `byte`.
std::string TextWith(size_t size, char byte, size_t every) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text += i % 9 == 8 ? '\n' : static_cast<char>('a' + i % 26);
  for (size_t i = every - 1; i < text.size(); i += every) text[i] = byte;
  return text;
}

// The start of a Windows program: "MZ", its header pointing at "PE\0\0".
std::string WindowsProgram() {
  std::string bytes(0x100, '\x90');
  bytes.replace(0, 2, "MZ");
  bytes.replace(0x3C, 4, Bytes("\x80\0\0\0", 4));
  bytes.replace(0x80, 4, Bytes("PE\0\0", 4));
  return bytes;
}

TEST(NotText, FilesThatAreNoTextSayWhatTheyLookLike) {
  TempDir dir;
  const std::string zip = (dir.path() / "archive.txt").string();
  ASSERT_TRUE(test::WriteZip(zip, {{"a.txt", "inside"}}));
  const std::string words = TextWith(4000, 'x', 1000000);
  const struct {
    const char* name;
    std::string bytes;  // a file of these, unless `path` is given
    std::string path;
    const char* said;             // what notText holds; "" for a text
    bool aReadersFormat = false;  // a text only when raw, else its format's reader reads it
  } cases[] = {
      {"ELF",
       Bytes("\x7F"
             "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
             16) +
           words,
       "", "looks like ELF"},
      {"PNG", Bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + words, "", "looks like PNG"},
      {"JPEG", Bytes("\xFF\xD8\xFF\xE0\0\x10JFIF", 10) + words, "", "looks like JPEG"},
      {"GIF", "GIF89a" + words, "", "looks like GIF"},
      {"gzip", Bytes("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10) + words, "", "looks like gzip"},
      {"a zip named .txt", "", zip, "looks like zip"},
      {"a PDF taken raw", "%PDF-1.7\n" + words, "", "looks like PDF", true},
      {"bzip2", "BZh91AY&SY" + words, "", "looks like bzip2"},
      {"a Windows program", WindowsProgram() + words, "", "looks like a Windows program"},
      {"BMP", Bytes("BM\x36\x10\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + words, "",
       "looks like BMP"},
      {"1 MiB of NUL bytes", std::string(1 << 20, '\0'), "",
       "looks binary: 100% of its first 65536 bytes are NUL bytes"},
      {"NUL bytes just above 1%", TextWith(1000, '\0', 90), "",
       "looks binary: 1% of its 1000 bytes are NUL bytes"},
      {"control bytes above 10%", TextWith(1000, '\x02', 9), "",
       "looks binary: 11% of its 1000 bytes are control bytes"},
      // Texts.
      {"NUL bytes at 1%", TextWith(1000, '\0', 100), "", ""},
      {"control bytes at 10%", TextWith(1000, '\x02', 10), "", ""},
      {"pixel spaces", TextWith(1000, '\x01', 2), "", ""},
      {"tabs, form feeds and escapes",
       TextWith(1000, '\t', 3) + TextWith(300, '\f', 2) + TextWith(300, '\x1B', 2), "", ""},
      {"letters that start a signature", "MZ is short for Mark Zbikowski.\nBM and BZh9 too.\n", "",
       ""},
      {"UTF-16LE without a mark",
       test::Recode("Wide text,\nwith NUL bytes.\n", "UTF-8", "UTF-16LE"), "", ""},
      {"UTF-32BE with its mark", test::Recode("\xEF\xBB\xBFWide.\n", "UTF-8", "UTF-32BE"), "", ""},
      {"empty", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.path.empty() ? dir.Write("file.txt", c.bytes) : c.path;
    // Whatever the file is read as, the examination says what it looks like.
    for (const char* inputEncoding : {"auto", "raw", "KOI8-R"}) {
      SCOPED_TRACE(inputEncoding);
      const SourceText source = ExamineSource(path, inputEncoding, true);
      ASSERT_TRUE(source.Readable());
      const bool read = c.aReadersFormat && std::string(inputEncoding) != "raw";
      EXPECT_EQ(source.format->IsRead(), read);
      EXPECT_EQ(source.notText, read ? "" : c.said);
    }
  }
}

TEST(NotText, RefusedWhenReadWithAutoAndWarnedOtherwise) {
  TempDir dir;
  const std::string path = dir.Write("ls.txt", Bytes("\x7F"
                                                     "ELF\x02\x01\x01\0",
                                                     8));
  EXPECT_EQ(NotATextRefusal(ExamineSource(path, "auto", true)),
            path + " is not a text (looks like ELF)");
  EXPECT_EQ(NotATextWarning(ExamineSource(path, "auto")),
            path + " is not a text (looks like ELF); its bytes are built as they are");
  // Raw, or a named encoding, takes any bytes: warned, never refused.
  EXPECT_EQ(NotATextRefusal(ExamineSource(path, "raw")), "");
  EXPECT_EQ(NotATextWarning(ExamineSource(path, "raw")),
            path + " is not a text (looks like ELF); its bytes are built as they are");
  EXPECT_EQ(NotATextRefusal(ExamineSource(path, "KOI8-R")), "");
  EXPECT_EQ(NotATextWarning(ExamineSource(path, "KOI8-R")),
            path + " is not a text (looks like ELF); it is read as KOI8-R all the same");
  // The guess says what it takes the bytes as, not that they are a text.
  const CodePageGuess guess =
      ExamineSource(dir.Write("zeros.txt", std::string(4096, '\0')), "auto", true).guess.value();
  EXPECT_EQ(guess.codePage, kLatin1);
  EXPECT_TRUE(guess.uncertain);
  EXPECT_EQ(guess.reason,
            "not a text (looks binary: 100% of its 4096 bytes are NUL bytes), taken as it is");
  // A text is neither.
  const SourceText text = ExamineSource(dir.Write("text.txt", "Words.\n"), "auto", true);
  EXPECT_EQ(NotATextRefusal(text), "");
  EXPECT_EQ(NotATextWarning(text), "");
}

}  // namespace
}  // namespace tavolin
