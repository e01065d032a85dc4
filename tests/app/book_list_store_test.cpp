#include "app/book_list_store.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

// Every setting comes back, also of names and paths with the bytes that separate the fields.
TEST(BookListStoreTest, TheBooksComeBackWithTheirSettings) {
  CBookList books;
  CBookEntry a{"/books/a\ttab\nline\\slash.txt",
               kCyrillic,
               "Война",
               "Rom",
               "cyrillicNormal",
               "/tmp/TAVbuilt"};
  a.inputEncoding = "KOI8-RU";
  a.reflow = true;
  CBookEntry b{"/books/b.epub", kGb2312, "书", "GB2312X16", "GB2312X16.fft", ""};
  b.simplified = SimplifiedChinese::kNever;
  books.Append(a);
  books.Append(b);

  const std::vector<CBookEntry> back = BooksOfStoredList(StoredBookList(books));
  ASSERT_EQ(back.size(), 2u);
  a.builtPath.clear();  // a built file lives no longer than its run
  EXPECT_EQ(back[0], a);
  EXPECT_EQ(back[1], b);
  EXPECT_TRUE(BooksOfStoredList(StoredBookList(CBookList())).empty());
}

// A text of another form gives nothing; a damaged line is passed over, the others kept.
TEST(BookListStoreTest, WhatIsNotAStoredListGivesNothingOfItself) {
  const std::string good = "/a.txt\t0\ta\tQZInternal\tnormal\tauto\t0\tauto";
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},
      {"tavolin books 2\n" + good + "\n", 0},
      {"/a.txt\n", 0},
      {"tavolin books 1\n" + good + "\n", 1},
      {"tavolin books 1\n" + good + "\n/b.txt\tx\tb\tQZInternal\tnormal\tauto\t0\tauto\n" + good,
       2},
      {"tavolin books 1\n\t0\ta\tQZInternal\tnormal\tauto\t0\tauto\n", 0},        // no path
      {"tavolin books 1\n/a.txt\t0\ta\tQZInternal\tnormal\tauto\t2\tauto\n", 0},  // reflow 2
      {"tavolin books 1\n/a.txt\t0\ta\tQZInternal\tnormal\tauto\t0\n", 0},        // a field short
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(BooksOfStoredList(text).size(), count) << text;
}

}  // namespace
}  // namespace tavolin
