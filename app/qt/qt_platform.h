// The start-up steps that belong to Qt, and the modal run of the main window.
#pragma once

#include <QApplication>
#include <memory>

#include "app/qt/translation.h"
#include "app/tavolin_app.h"

namespace tavolin {

class QtPlatform : public AppPlatform {
 public:
  // `quitWhenIdle`: close the window as soon as no worker runs (after the start-up download).
  explicit QtPlatform(bool quitWhenIdle = false) : quitWhenIdle_(quitWhenIdle) {}

  // Creates the application object (unless one exists), after the command line has been read
  // from the raw bytes: Qt would neither see nor alter the program's own arguments.
  void EnableControlLook() override;
  std::unique_ptr<MainView> CreateMainView() override;
  void RunModal(MainView& view, CMainDlg& dlg) override;

 private:
  bool quitWhenIdle_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<Translations> translations_;  // removed before the application object goes
  int argc_ = 1;
  char programName_[8] = "tavolin";
  char* argv_[2] = {programName_, nullptr};
};

}  // namespace tavolin
