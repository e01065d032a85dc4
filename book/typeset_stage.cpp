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

TypesetStage::~TypesetStage() {
  // A chain that stopped early leaves the stretch ahead still being set.
  if (ahead_ && ahead_->thread.joinable()) ahead_->thread.join();
}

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

bool TypesetStage::TypesetPending() {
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
  // The stretch set ahead last time comes before this text; its thread is free once it is done.
  std::unique_ptr<AheadJob> done = std::move(ahead_);
  if (done && done->thread.joinable()) done->thread.join();
  const bool twoStretches = half != std::string::npos && typesetter_->CanLookAhead();
  if (twoStretches) StartAhead(text.substr(half + 1, end - half - 1));
  if (done) {
    typesetter_->Absorb(*done->typesetter, done->text, done->out, out_);
    spare_ = std::move(done);
  }
  typesetter_->Feed(text.substr(0, twoStretches ? half + 1 : end), out_);
  pending_.erase(0, end);
  const bool passed = out_.empty() || next_.Write(out_);
  out_.clear();
  return passed;
}

void TypesetStage::StartAhead(std::string_view stretch) {
  if (hyphenator_ && !aheadHyphenator_) aheadHyphenator_ = hyphenator_->Share();
  ahead_ = spare_ ? std::move(spare_) : std::make_unique<AheadJob>();
  AheadJob& job = *ahead_;
  job.text.assign(stretch);
  job.out.clear();
  job.typesetter = std::make_unique<Typesetter>(*layout_, codePage_,
                                                hyphenator_ ? aheadHyphenator_.get() : nullptr,
                                                Typesetter::Ahead{typesetter_->LineEnd()});
  try {
    job.thread = std::thread([&job] { job.typesetter->Feed(job.text, job.out); });
  } catch (const std::system_error&) {
    job.typesetter->Feed(job.text, job.out);  // no thread to be had: the same, one after the other
  }
}

void TypesetStage::AbsorbAhead() {
  if (!ahead_) return;
  if (ahead_->thread.joinable()) ahead_->thread.join();
  typesetter_->Absorb(*ahead_->typesetter, ahead_->text, ahead_->out, out_);
  ahead_.reset();
}

bool TypesetStage::Write(std::string_view bytes) {
  if (!typesetter_) {
    sample_.append(bytes);
    if (sample_.size() < kLanguageSampleSize) return true;
    Start();
  } else {
    pending_.append(bytes);
  }
  if (pending_.size() >= 2 * kStretch && !TypesetPending()) return false;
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
  bool ok = pending_.size() < kStretch || TypesetPending();
  AbsorbAhead();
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
