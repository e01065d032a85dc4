#include "app/qt/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/command_line.h"

namespace tavolin {

namespace {

// Built from the .ts files of app/qt/translations and compiled into the program.
constexpr const char* kEnglishTranslation = ":/i18n/tavolin_en.qm";

// The code must end there or be followed by a separator: "en" and "en-us" match, "eng" does not.
bool StartsWithLanguage(const QString& value, const char* language) {
  const QString code = QString::fromLatin1(language);
  return value == code || value.startsWith(code + QLatin1Char('_')) ||
         value.startsWith(code + QLatin1Char('-')) || value.startsWith(code + QLatin1Char('.'));
}

}  // namespace

LanguageChoice ChooseLanguage(const QString& tavolinLang, const QLocale& locale) {
  const QString lang = tavolinLang.trimmed().toLower();
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  LanguageChoice choice;
  if (StartsWithLanguage(lang, "en")) {
    choice.english = true;
    // A matching system locale is kept for its region: en_GB stays en_GB, while de_DE becomes
    // plain English.
    choice.qtLocale = locale.language() == QLocale::English ? locale : QLocale(QLocale::English);
  } else if (StartsWithLanguage(lang, "zh")) {
    choice.qtLocale = locale.language() == QLocale::Chinese ? locale : chinese;
  } else if (locale.language() == QLocale::English) {
    choice.english = true;
    choice.qtLocale = locale;
  } else {
    // A German locale gives a Chinese window with Qt's German dialogs.
    choice.qtLocale = locale.language() == QLocale::C ? chinese : locale;
  }
  return choice;
}

Translations::Translations() {
  Install(ChooseLanguage(qEnvironmentVariable("TAVOLIN_LANG"), QLocale::system()));
}

Translations::Translations(const LanguageChoice& choice) {
  Install(choice);
}

Translations::~Translations() {
  // Qt holds bare pointers to the translators, so they are taken out before the vector frees them.
  for (const auto& translator : installed_) QCoreApplication::removeTranslator(translator.get());
}

void Translations::Install(const LanguageChoice& choice) {
  auto install = [this](std::unique_ptr<QTranslator> translator) {
    // Owned by the vector only once Qt accepts it; a refused translator is freed on return.
    if (QCoreApplication::installTranslator(translator.get())) {
      installed_.push_back(std::move(translator));
      return true;
    }
    return false;
  };
  if (choice.english) {
    auto own = std::make_unique<QTranslator>();
    if (own->load(QString::fromLatin1(kEnglishTranslation))) english_ = install(std::move(own));
  }
  // "qt" names the catalogue that pulls in qtbase and the other modules' files of the locale.
  auto qt = std::make_unique<QTranslator>();
  if (qt->load(choice.qtLocale, QStringLiteral("qt"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    install(std::move(qt));
  }
}

// The words of the format table's filter entries (app/command_line.h), for lupdate to list.
[[maybe_unused]] const char* const kFilterWords[] = {
    QT_TRANSLATE_NOOP("tavolin::FileDialog", "所有书籍"),
    QT_TRANSLATE_NOOP("tavolin::FileDialog", "文本文件"),
    QT_TRANSLATE_NOOP("tavolin::FileDialog", "电子书"),
};

QString TextFileFilter() {
  QString filter;
  for (const SourceFileFilter& entry : SourceFileFilters()) {
    filter += QCoreApplication::translate("tavolin::FileDialog", entry.word.c_str()) +
              QStringLiteral(" (") + QString::fromUtf8(entry.patterns.c_str()) +
              QStringLiteral(");;");
  }
  return filter + QCoreApplication::translate("tavolin::FileDialog", "所有文件 (*)");
}

std::string TranslateText(const std::string& text) {
  const QString source = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QString translated = QCoreApplication::translate(kTextsContext, text.c_str());
  // Returning the input keeps its exact bytes, even where they were not valid UTF-8.
  if (translated == source) return text;
  return translated.toUtf8().toStdString();
}

}  // namespace tavolin
