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
// At most this much of the text is held while the dictionary loads.
constexpr size_t kWhileLoading = 4 << 20;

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

TypesetStage::~TypesetStage() {
  if (loader_.joinable()) loader_.join();
  if (aheadThread_.joinable()) aheadThread_.join();
}

void TypesetStage::Start() {
  started_ = true;
  if (language_.empty() && !FramerFor(codePage_).HasPairs()) {
    language_ = GuessLanguage(sample_, codePage_);
    guessed_ = !language_.empty();
  }
  dictionary_ = language_.empty() ? "" : HyphenationDictionaryFor(language_, folder_);
  pending_ = std::move(sample_);
  sample_.clear();
  if (dictionary_.empty()) {
    Ready();
    return;
  }
  // The dictionary loads (the first time in the program: milliseconds, German's a second or
  // two) on a thread of its own while the text comes.
  pending_.reserve(kWhileLoading + kPassedPiece);
  try {
    loader_ = std::thread([this] {
      hyphenator_ = Hyphenator::Open(dictionary_, codePage_);
      loaded_ = true;
    });
  } catch (const std::system_error&) {
    hyphenator_ = Hyphenator::Open(dictionary_, codePage_);
    Ready();
  }
}

void TypesetStage::Ready() {
  if (loader_.joinable()) loader_.join();
  if (report_) {
    report_->language = language_;
    report_->guessed = guessed_;
    report_->dictionary = hyphenator_ ? dictionary_ : "";
  }
  typesetter_ = std::make_unique<Typesetter>(*layout_, codePage_, hyphenator_.get());
}

void TypesetStage::TakeAhead() {
  if (!ahead_) return;
  if (aheadThread_.joinable()) aheadThread_.join();
  typesetter_->Absorb(*ahead_, aheadText_, aheadOut_, out_);
  ahead_.reset();
}

bool TypesetStage::TypesetPending() {
  TakeAhead();
  // A stretch ends after an LF: there a line ends, whatever came before.
  const size_t last = pending_.rfind('\n');
  if (last == std::string::npos) return true;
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
    return true;
  }
  if (hyphenator_ && !aheadHyphenator_) aheadHyphenator_ = hyphenator_->Share();
  // The second stretch is set ahead, on its own thread, while this one sets the first, hands
  // it on and takes the text that follows; the next stretch or the end absorbs it.
  aheadText_.assign(text.substr(half + 1, end - half - 1));
  aheadOut_.clear();
  ahead_ = std::make_unique<Typesetter>(*layout_, codePage_,
                                        hyphenator_ ? aheadHyphenator_.get() : nullptr,
                                        Typesetter::Ahead{typesetter_->LineEnd()});
  try {
    aheadThread_ = std::thread([this] { ahead_->Feed(aheadText_, aheadOut_); });
  } catch (const std::system_error&) {
    ahead_->Feed(aheadText_, aheadOut_);  // no thread to be had: the same, one after the other
  }
  typesetter_->Feed(text.substr(0, half + 1), out_);
  pending_.erase(0, end);
  const bool passed = out_.empty() || next_.Write(out_);
  out_.clear();
  return passed;
}

bool TypesetStage::Write(std::string_view bytes) {
  if (!started_) {
    sample_.append(bytes);
    if (sample_.size() < kLanguageSampleSize) return true;
    Start();
  } else {
    pending_.append(bytes);
  }
  if (pending_.size() < 2 * kStretch) return Pass();
  if (!typesetter_) {
    // Up to kWhileLoading bytes of text wait for the dictionary before this waits for it.
    if (!loaded_ && pending_.size() < kWhileLoading) return true;
    Ready();
  }
  return TypesetPending() && Pass();
}

bool TypesetStage::Pass() {
  if (out_.size() < kPassedPiece) return true;
  const bool ok = next_.Write(out_);
  out_.clear();
  return ok;
}

bool TypesetStage::Finish() {
  if (!started_) Start();
  if (!typesetter_) Ready();
  bool ok = pending_.size() < kStretch || TypesetPending();
  TakeAhead();
  typesetter_->Feed(pending_, out_);
  pending_.clear();
  typesetter_->Finish(out_);
  if (report_) {
    report_->counts = typesetter_->Counts();
    if (const std::vector<uint32_t>* pages = typesetter_->Pages()) report_->pages = *pages;
  }
  ok = ok && (out_.empty() || next_.Write(out_));
  out_.clear();
  return next_.Finish() && ok;
}

}  // namespace tavolin
