#include "ebook/office_text.h"

#include <cstdlib>

#include "platform/failure.h"

namespace tavolin {

void OfficeText::BeginParagraph(bool heading, std::string marker) {
  if (InCell()) {
    writer_.Text(" ");
    markers_.push_back(false);
    return;
  }
  if (runOn_) {
    // The paragraph before lost its end: this one continues its line.
    runOn_ = false;
    markers_.push_back(false);
    return;
  }
  if (heading) writer_.EmptyLine();
  writer_.EndBlock();
  markers_.push_back(!marker.empty());
  if (!marker.empty()) writer_.Marker(std::move(marker));
}

void OfficeText::EndParagraph(bool ended) {
  const bool marker = !markers_.empty() && markers_.back();
  if (!markers_.empty()) markers_.pop_back();
  if (InCell()) return writer_.Text(" ");
  if (!ended) {
    runOn_ = true;
    return writer_.Text(" ");
  }
  writer_.EndBlock();
  if (marker) writer_.ClearMarker();
}

void OfficeText::LineBreak() {
  if (InCell()) return writer_.Text(" ");
  writer_.LineBreak();
}

void OfficeText::PageBreak() {
  if (InCell()) return writer_.Text(" ");
  writer_.EndBlock();
}

void OfficeText::BeginRow() {
  // A table inside a cell stays on the outer row's line, its cells joined as the row's are.
  if (InCell()) {
    writer_.Text(" ");
  } else {
    writer_.EndBlock();
  }
  cells_.push_back(0);
}

void OfficeText::EndRow() {
  if (!cells_.empty()) cells_.pop_back();
  if (InCell()) return writer_.Text(" ");
  writer_.EndBlock();
}

void OfficeText::BeginCell() {
  if (!cells_.empty() && cells_.back()++ > 0 && !writer_.LineEmpty()) writer_.Literal(" | ");
  ++cellDepth_;
}

void OfficeText::EndCell() {
  if (cellDepth_ > 0) --cellDepth_;
}

int OfficeText::NoteReference() {
  const int number = ++notesReferred_;
  writer_.Text("[" + std::to_string(number) + "]");
  return number;
}

void OfficeText::BeginNote(NoteKind kind, int number) {
  bool& headed = headed_[kind == NoteKind::kEndnote ? 1 : 0];
  if (!headed) {
    writer_.EmptyLine();
    writer_.Text(kind == NoteKind::kEndnote ? "Endnotes" : "Footnotes");
    writer_.EndBlock();
    headed = true;
  }
  writer_.EndBlock();
  if (number > 0) writer_.Marker("[" + std::to_string(number) + "] ");
}

void OfficeText::EndNote() {
  writer_.EndBlock();
  writer_.ClearMarker();
}

void OfficeText::WriteNote(NoteKind kind, int number, std::string_view lines) {
  BeginNote(kind, number);
  size_t from = 0;
  while (from < lines.size()) {
    size_t end = lines.find('\n', from);
    if (end == std::string_view::npos) end = lines.size();
    writer_.Text(lines.substr(from, end - from));
    writer_.EndBlock();
    from = end + 1;
  }
  EndNote();
}

NoteCapture::NoteCapture()
    : writer_([this](std::string_view piece) {
        lines_.append(piece);
        return true;
      }),
      text_(writer_) {}

std::string NoteCapture::Finish() {
  writer_.Finish();
  return std::move(lines_);
}

bool ReadPartEvents(CZipArchive& zip, const std::string& path, const std::string& entry,
                    bool required, XmlEvents& events, std::vector<std::string>& warnings,
                    std::string* failure) {
  if (entry.empty() || !zip.Has(entry))
    return !required ||
           Fail(failure, path + " holds no " + (entry.empty() ? "main document" : entry));
  std::string bytes;
  if (!zip.Read(entry, bytes, failure)) return false;
  MarkupFault fault;
  const bool read = ReadXmlEvents(bytes, events, &fault);
  if (!fault.stop.empty())
    return Fail(failure, path + " (" + entry + ") cannot be read whole: " + fault.stop);
  if (read && fault.any) warnings.push_back(PartFaultWarning(path, entry, fault));
  if (!read && required) return Fail(failure, path + ": " + entry + " holds no XML document");
  return true;
}

XmlDocPtr ReadXmlPart(CZipArchive& zip, const std::string& path, const std::string& entry,
                      bool required, std::vector<std::string>& warnings, bool& failed,
                      std::string* failure) {
  if (entry.empty() || !zip.Has(entry)) {
    if (required) {
      failed = true;
      Fail(failure, path + " holds no " + (entry.empty() ? "main document" : entry));
    }
    return nullptr;
  }
  std::string bytes;
  if (!zip.Read(entry, bytes, failure)) {
    failed = true;
    return nullptr;
  }
  MarkupFault fault;
  XmlDocPtr doc = ParseXml(bytes, "", &fault);
  if (!fault.stop.empty()) {
    failed = true;
    Fail(failure, path + " (" + entry + ") cannot be read whole: " + fault.stop);
    return nullptr;
  }
  if (doc && fault.any) warnings.push_back(PartFaultWarning(path, entry, fault));
  if (!doc && required) {
    failed = true;
    Fail(failure, path + ": " + entry + " holds no XML document");
  }
  return doc;
}

std::string PartFaultWarning(const std::string& path, const std::string& entry,
                             const MarkupFault& fault) {
  return path + " (" + entry + ") is not well-formed XML (first at line " +
         std::to_string(fault.line) + ", column " + std::to_string(fault.column) +
         (fault.message.empty() ? "" : ": " + fault.message) + "); it was read on past it";
}

std::string_view ElementName(const xmlNode* node) {
  if (!node || node->type != XML_ELEMENT_NODE || !node->name) return {};
  return reinterpret_cast<const char*>(node->name);
}

bool IsElementIn(const xmlNode* node, std::string_view uri) {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         uri == reinterpret_cast<const char*>(node->ns->href);
}

const xmlNode* ChildIn(const xmlNode* node, std::string_view uri, std::string_view name) {
  if (!node) return nullptr;
  for (const xmlNode* child = node->children; child; child = child->next)
    if (IsElementIn(child, uri) && ElementName(child) == name) return child;
  return nullptr;
}

std::vector<std::string> SplitAuthors(const std::string& field) {
  std::vector<std::string> authors;
  size_t from = 0;
  for (;;) {
    const size_t end = field.find(';', from);
    std::string author =
        CollapseSpace(field.substr(from, end == std::string::npos ? end : end - from));
    if (!author.empty()) authors.push_back(std::move(author));
    if (end == std::string::npos) return authors;
    from = end + 1;
  }
}

int NumberIn(std::string_view text, int otherwise) {
  const std::string digits(text);
  if (digits.empty()) return otherwise;
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 10);
  if (*end != '\0' || value < -1000000 || value > 1000000) return otherwise;
  return static_cast<int>(value);
}

}  // namespace tavolin
