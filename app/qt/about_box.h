// The About box: the icon, the program's name and version, what it does, its licence, where its
// documentation is, and an OK button.
#pragma once

#include <QDialog>

namespace tavolin {

// The version facts of the program, as its installers and the About box give them: the
// project's version, the one of tvl, the man pages and the packages.
inline constexpr const char* kFileVersion = TAVOLIN_VERSION;
inline constexpr const char* kFileDescription = "Tavolin";
inline constexpr const char* kProductName = "Tavolin Application";

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace tavolin
