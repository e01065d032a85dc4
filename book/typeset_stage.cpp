#include "book/typeset_stage.h"

#include <system_error>
#include <thread>

#include "book/language_guess.h"
#include "book/page_builder.h"  // kScreenSize

namespace tavolin {

namespace {

// What the stage hands on at a time.
constexpr size_t kPassedPiece = 64 * 1024;
// The text is typeset two stretches of about this much at a time.
constexpr size_t kStretch = 128 * 1024;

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
  dictionary_ = language_.empty() ? "" : HyphenationDictionaryFor(language_, folder_);
  if (!dictionary_.empty()) hyphenator_ = Hyphenator::Open(dictionary_, codePage_);
  if (report_) {
    report_->language = language_;
    report_->guessed = guessed_;
    report_->dictionary = hyphenator_ ? dictionary_ : "";
  }
  typesetter_ = std::make_unique<Typesetter>(*layout_, codePage_, hyphenator_.get());
  pending_ = std::move(sample_);
  sample_.clear();
}

void TypesetStage::TypesetPending() {
  // A stretch ends after an LF: there a line ends, whatever came before.
  const size_t last = pending_.rfind('\n');
  if (last == std::string::npos) return;
  size_t end = last + 1;
  if (typesetter_->LineEnd().empty()) {
    // The typesetter learns the text's line end from its first line.
    const size_t first = pending_.find('\n') + 1;
    typesetter_->Feed(std::string_view(pending_).substr(0, first), out_);
    pending_.erase(0, first);
    end -= first;
  }
  const size_t half = end > 1 ? pending_.rfind('\n', end / 2) : std::string::npos;
  const std::string_view text(pending_);
  if (half == std::string::npos || !typesetter_->CanLookAhead()) {
    typesetter_->Feed(text.substr(0, end), out_);
    pending_.erase(0, end);
    return;
  }
  if (hyphenator_ && !aheadHyphenator_) aheadHyphenator_ = hyphenator_->Share();
  const std::string_view first = text.substr(0, half + 1);
  const std::string_view second = text.substr(half + 1, end - half - 1);
  Typesetter ahead(*layout_, codePage_, hyphenator_ ? aheadHyphenator_.get() : nullptr,
                   Typesetter::Ahead{typesetter_->LineEnd()});
  aheadOut_.clear();
  std::thread thread;
  try {
    thread = std::thread([&] { ahead.Feed(second, aheadOut_); });
  } catch (const std::system_error&) {
    ahead.Feed(second, aheadOut_);  // no thread to be had: the same, one after the other
  }
  typesetter_->Feed(first, out_);
  if (thread.joinable()) thread.join();
  typesetter_->Absorb(ahead, second, aheadOut_, out_);
  pending_.erase(0, end);
}

bool TypesetStage::Write(std::string_view bytes) {
  if (!typesetter_) {
    sample_.append(bytes);
    if (sample_.size() < kLanguageSampleSize) return true;
    Start();
  } else {
    pending_.append(bytes);
  }
  if (pending_.size() >= 2 * kStretch) TypesetPending();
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
  if (pending_.size() >= kStretch) TypesetPending();
  typesetter_->Feed(pending_, out_);
  pending_.clear();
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
