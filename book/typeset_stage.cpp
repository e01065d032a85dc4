#include "book/typeset_stage.h"

#include "book/language_guess.h"
#include "book/page_builder.h"  // kScreenSize

namespace tavolin {

namespace {

// What the stage hands on at a time.
constexpr size_t kPassedPiece = 64 * 1024;

}  // namespace

TypesetStage::TypesetStage(TextSink& next, CodePage codePage, const std::string& fontFamily,
                           const std::string& fontName, std::string language, TypesetReport* report,
                           std::string dictionaryFolder)
    : next_(next),
      codePage_(codePage),
      language_(std::move(language)),
      report_(report),
      folder_(std::move(dictionaryFolder)),
      font_(OpenBookFont(fontFamily, fontName, codePage)),
      layout_(PageLayout::Create()) {
  if (report_) *report_ = {};  // a pass that starts again starts a new report
  layout_->SetRect(0, 0, kScreenSize, kScreenSize);
  // Without a font the book fails to build; the text goes on as it is.
  layout_->SetFont(font_.font);
  if (!language_.empty() || FramerFor(codePage).HasPairs()) Start();
}

TypesetStage::~TypesetStage() = default;

void TypesetStage::Start() {
  if (language_.empty() && !FramerFor(codePage_).HasPairs()) {
    language_ = GuessLanguage(sample_, codePage_);
    guessed_ = !language_.empty();
  }
  const std::string dictionary =
      language_.empty() ? "" : HyphenationDictionaryFor(language_, folder_);
  if (!dictionary.empty()) hyphenator_ = Hyphenator::Open(dictionary, codePage_);
  if (report_) {
    report_->language = language_;
    report_->guessed = guessed_;
    report_->dictionary = hyphenator_ ? dictionary : "";
  }
  typesetter_ = std::make_unique<Typesetter>(*layout_, codePage_, hyphenator_.get());
  typesetter_->Feed(sample_, out_);
  sample_.clear();
  sample_.shrink_to_fit();
}

bool TypesetStage::Write(std::string_view bytes) {
  if (!typesetter_) {
    sample_.append(bytes);
    if (sample_.size() < kLanguageSampleSize) return true;
    Start();
    return Pass();
  }
  typesetter_->Feed(bytes, out_);
  return Pass();
}

bool TypesetStage::Pass() {
  if (out_.size() < kPassedPiece) return true;
  const bool ok = next_.Write(out_);
  out_.clear();
  return ok;
}

bool TypesetStage::Finish() {
  if (!typesetter_) Start();
  typesetter_->Finish(out_);
  if (report_) {
    report_->counts = typesetter_->Counts();
    if (const std::vector<uint32_t>* pages = typesetter_->Pages()) report_->pages = *pages;
  }
  const bool ok = out_.empty() || next_.Write(out_);
  out_.clear();
  return next_.Finish() && ok;
}

}  // namespace tavolin
