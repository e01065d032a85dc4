// The About box: the icon, the program's name and version, what it does, its licence, where to
// report a problem, and an OK button.
#pragma once

#include <QDialog>

namespace tavolin {

// The version facts of the program, as its installers and the About box give them.
inline constexpr const char* kFileVersion = "2.5.0.0";
inline constexpr const char* kFileDescription = "Tavolin";
inline constexpr const char* kProductName = "Tavolin Application";
// Where problems are reported: the package's contact.
inline constexpr const char* kReportTo = "Tavolin maintainers <tavolin@localhost>";

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace tavolin
