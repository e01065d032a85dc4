// The typesetter as a stage of the source text's pass, the last one: it lays the text out in
// the book's font (the one its family opens, else the code page's default) and hyphenates in the
// book's language, named or else guessed from the start of the text. A long text is typeset two
// stretches at a time, each ending at a line end: the second on a thread of its own by a
// typesetter Ahead, which the first's typesetter absorbs once it comes to it (and typesets again
// itself where a page would change its lines), so that typesetting takes about half the time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "book/book_font.h"
#include "book/hyphenator.h"
#include "book/text_chain.h"
#include "book/typesetter.h"

namespace tavolin {

// What the stage did, for the user.
struct TypesetReport {
  std::string language;    // the language words were split in; empty when none
  bool guessed = false;    // found from the text rather than named
  std::string dictionary;  // its dictionary's path; empty when none could be had
  TypesetCounts counts;
  // The length of each page of the typeset text, for the page cutter; none when the text was
  // not laid out (no font).
  std::optional<std::vector<uint32_t>> pages;
};

class TypesetStage final : public TextSink {
 public:
  // `language`: a language tag, or empty to guess it from the text. `report`, when given,
  // receives what was done at Finish.
  TypesetStage(TextSink& next, CodePage codePage, const std::string& fontFamily,
               const std::string& fontName, std::string language, TypesetReport* report = nullptr,
               std::string dictionaryFolder = kHyphenationFolder);
  ~TypesetStage() override;
  bool Write(std::string_view bytes) override;
  bool Finish() override;

 private:
  void Start();           // the language known: the typesetter begins with what is held
  bool TypesetPending();  // false when the next stage refused the text
  bool Pass();            // hands what is typeset on once there is enough of it
  void StartAhead(std::string_view stretch);
  void AbsorbAhead();  // waits for the stretch set ahead, if any, and takes its lines

  // A stretch of the text set by a typesetter Ahead on a thread of its own. It follows what
  // typesetter_ has been given and comes before pending_; it is absorbed when the next stretches
  // are due, so that it is set while this thread reads, passes on and sets the text before it.
  struct AheadJob {
    std::string text;
    std::unique_ptr<Typesetter> typesetter;
    std::string out;
    std::thread thread;
  };

  TextSink& next_;
  const CodePage codePage_;
  std::string language_;
  TypesetReport* report_;
  const std::string folder_;
  BookFont font_;
  std::unique_ptr<PageLayout> layout_;
  std::string dictionary_;
  std::unique_ptr<Hyphenator> hyphenator_;
  std::unique_ptr<Hyphenator> aheadHyphenator_;  // the Ahead's own, opened when first needed
  std::unique_ptr<Typesetter> typesetter_;
  std::string pending_;  // the text not yet given to the typesetter
  std::string sample_;   // the start of the text, held for the language guess
  bool guessed_ = false;
  std::string out_;
  std::unique_ptr<AheadJob> ahead_;
  std::unique_ptr<AheadJob> spare_;  // the one absorbed last, its buffers kept for the next
};

}  // namespace tavolin
