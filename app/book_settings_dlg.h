// The book settings dialog: one book's source file, name, encoding, font family and font.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_view.h"
#include "model/book_entry.h"

namespace tavolin {

class CFontCatalog;

// The encodings the 文件编码 list names after 自动 (auto) and 原样 (raw), in this order: the
// name shown, and the encoding the file is read in. KOI8-R is read as KOI8-RU, which also has
// the Ukrainian and Belarusian letters that texts called KOI8-R often hold (as "auto" reads them).
struct ListedInputEncoding {
  const char* shown;
  const char* readAs;
};
inline constexpr std::array<ListedInputEncoding, 11> kListedInputEncodings = {{
    {"UTF-8", "UTF-8"},
    {"UTF-16", "UTF-16"},
    {"GBK", "GBK"},
    {"GB18030", "GB18030"},
    {"BIG5", "BIG5"},
    {"KOI8-R", "KOI8-RU"},
    {"KOI8-U", "KOI8-U"},
    {"CP866", "CP866"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-15", "ISO-8859-15"},
}};
// The folder of a file path: everything before its last "/" ("/" itself for a file at the
// root); "" for a bare file name.
std::string FolderOf(const std::string& path);

// How the dialog can make the GB2312 glyph file that Chinese books need when it is missing.
struct GlyphFileMaker {
  std::string lookedIn;      // where the file was looked for, for the user
  bool sourceFound = false;  // the glyph source (Unifont) is installed
  // Makes the file and refreshes the font catalogue; false with the reason in *failure. The
  // file's path on success in *made.
  std::function<bool(std::string* made, std::string* failure)> make;
};

class CBookSettingsDlg {
 public:
  enum class Mode { kNewBook, kEdit };

  // Works on a copy of `entry`. An entry without a source path always gets edit mode.
  CBookSettingsDlg(const CFontCatalog& catalog, const CBookEntry& entry, Mode mode);

  Mode GetMode() const { return mode_; }
  // The working entry; after OK, the result. Its builtPath is always the one it was opened on.
  const CBookEntry& Entry() const { return entry_; }

  // The folder the file dialog of 浏览 shows first; after a file was chosen there, its folder.
  void SetFolder(const std::string& folder) { folder_ = folder; }
  const std::string& Folder() const { return folder_; }
  // The dialog is for these files at once: it names them, or the first few and how many (nothing
  // for one file).
  void SetFiles(std::vector<std::string> paths) { files_ = std::move(paths); }
  // Without a maker, a missing GB2312 glyph file is only explained.
  void SetGlyphFileMaker(GlyphFileMaker maker) { maker_ = std::move(maker); }

  // Events of the dialog, called by the view that runs it.
  void OnInitDialog(SettingsView& view);
  void OnPathChanged();
  // The user changed the name: it is cut to what fits the handheld's name field.
  void OnNameEdited();
  void OnBrowse();
  void OnEncodingChanged();
  void OnFamilyChanged();
  // 生成字形文件: makes the missing GB2312 glyph file and offers its font.
  void OnMakeFont();
  void OnOk();
  void OnCancel();

 private:
  // A string resource as the view words it.
  std::string Text(int id) const;
  // The files the dialog is for: "a.txt、b.txt 这 2 个文件", or the first three and how many.
  std::string FilesText() const;
  void ApplyPathRule();
  void ApplyEncodingRule();
  void ApplyFamilyRule();
  void ApplyOkRule();
  // The words under the font lists when the chosen encoding has no font, and the button that
  // makes the GB2312 one.
  void ApplyFontHint(bool noFont, const std::string& made = {}, const std::string& failure = {});
  // Fills the 文本编码 list, its 自动 item saying what auto reads the file as, and selects
  // `inputEncoding` (an encoding the list does not name gets an item of its own).
  void FillInputEncodings(const std::string& inputEncoding);
  // The input encoding the list's selection stands for.
  std::string SelectedInputEncoding();
  // The hint beside the reflow check box: the width the chosen text looks wrapped at.
  void ApplyReflowHint();
  // 繁体转简体 is for GB2312 books only.
  void ApplySimplifiedRule();
  // What the examination of `path` found: the book's own while it matches the file, else a new
  // one, made again when the file changes.
  const SourceText& SourceOf(const std::string& path);

  const CFontCatalog& catalog_;
  CBookEntry entry_;
  Mode mode_;
  SettingsView* view_ = nullptr;
  // Names are measured in the charset they get on the handheld, read once when the dialog opens.
  CNameCharset names_ = CNameCharset::FromEnvironment();
  // The last text measured for the hint, so that choosing encodings does not read it again.
  std::string hintPath_;
  bool hintGb2312_ = false;
  std::string hintText_;
  SourceText source_;
  std::string folder_;
  std::vector<std::string> files_;
  GlyphFileMaker maker_;
};

}  // namespace tavolin
