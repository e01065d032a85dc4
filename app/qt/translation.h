// The window's language: Chinese, the language its texts are written in, or English from the
// translation built into the program; and Qt's own translations of its dialogs and buttons.
#pragma once

#include <QLocale>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QTranslator;

namespace tavolin {

// The context under which the logic's texts (the string table, the workers' messages) are
// translated; the views' own texts are translated under their class names.
inline constexpr const char* kTextsContext = "tavolin::Texts";

struct LanguageChoice {
  bool english = false;  // the program's English translation is loaded
  QLocale qtLocale;      // the locale whose Qt translations are loaded (none for C)
};

// TAVOLIN_LANG "en" (or "en_GB" and the like) chooses English and "zh" Chinese; otherwise the
// locale's language decides: English for English, Chinese for every other, C and POSIX included.
// Qt's own translations follow the user's locale, except that a Chinese window under C or POSIX, or
// chosen with TAVOLIN_LANG, gets Qt's Chinese and an English window Qt's English.
LanguageChoice ChooseLanguage(const QString& tavolinLang, const QLocale& locale);

// Installs the chosen translations into the application for as long as the object lives.
class Translations {
 public:
  // The choice made from TAVOLIN_LANG and the system's locale.
  Translations();
  explicit Translations(const LanguageChoice& choice);
  ~Translations();
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;

  bool English() const { return english_; }

 private:
  void Install(const LanguageChoice& choice);
  bool english_ = false;
  std::vector<std::unique_ptr<QTranslator>> installed_;
};

// The installed translation of one of the logic's texts (UTF-8), or the text itself when there
// is none.
std::string TranslateText(const std::string& text);

// The filter of the file dialogs (text files, e-books, all files) in the window's language.
QString TextFileFilter();

}  // namespace tavolin
