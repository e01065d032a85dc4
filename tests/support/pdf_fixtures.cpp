#include "tests/support/pdf_fixtures.h"

#include <cstdio>

namespace tavolin::test {
namespace {

constexpr double kPageHeight = 792;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A PDF string literal: parentheses and backslashes escaped.
std::string Literal(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

std::string Content(const PdfPageLines& lines) {
  std::string content;
  for (const PdfTextLine& line : lines)
    content += "BT /F1 " + Number(line.size) + " Tf 1 0 0 1 " + Number(line.x) + " " +
               Number(kPageHeight - line.y) + " Tm " + Literal(line.text) + " Tj ET\n";
  return content;
}

class Writer {
 public:
  // Adds the object numbered next and returns its number.
  int Add(const std::string& body) {
    objects_.push_back(body);
    return static_cast<int>(objects_.size());
  }
  void Set(int number, const std::string& body) { objects_[number - 1] = body; }

  std::string Finish(const std::string& trailer) const {
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects_.size(); ++i) {
      offsets.push_back(pdf.size());
      pdf += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " " + trailer +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
  }

 private:
  std::vector<std::string> objects_;
};

std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace

std::string MakePdf(const PdfFixture& fixture) {
  Writer pdf;
  const int catalog = pdf.Add("");
  const int pages = pdf.Add("");
  const int font = pdf.Add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier "
      "/Encoding /WinAnsiEncoding >>");
  const int empty = pdf.Add(Stream(""));
  std::string kids;
  for (const PdfPageLines& lines : fixture.pages) {
    const int content = lines.empty() ? empty : pdf.Add(Stream(Content(lines)));
    kids += std::to_string(pdf.Add("<< /Type /Page /Parent " + std::to_string(pages) +
                                   " 0 R /MediaBox [0 0 612 792] /Contents " +
                                   std::to_string(content) + " 0 R /Resources << /Font << /F1 " +
                                   std::to_string(font) + " 0 R >> >> >>")) +
            " 0 R ";
  }
  pdf.Set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  pdf.Set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                     std::to_string(fixture.pages.size()) + " >>");
  std::string trailer = "/Root " + std::to_string(catalog) + " 0 R";
  if (!fixture.title.empty() || !fixture.author.empty()) {
    std::string info = "<<";
    if (!fixture.title.empty()) info += " /Title " + Literal(fixture.title);
    if (!fixture.author.empty()) info += " /Author " + Literal(fixture.author);
    trailer += " /Info " + std::to_string(pdf.Add(info + " >>")) + " 0 R";
  }
  if (fixture.locked) {
    // The standard security handler with a user password that the empty one does not match.
    const std::string key(64, 'A');
    trailer += " /Encrypt " +
               std::to_string(pdf.Add("<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + key +
                                      "> /U <" + key + "> >>")) +
               " 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]";
  }
  return pdf.Finish(trailer);
}

PdfPageLines PdfLinesFrom(double y, const std::vector<std::string>& texts) {
  PdfPageLines lines;
  for (const std::string& text : texts) {
    lines.push_back({72, y, 10, text});
    y += 12;
  }
  return lines;
}

}  // namespace tavolin::test
