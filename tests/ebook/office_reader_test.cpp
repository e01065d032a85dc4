// Word (DOCX) and OpenDocument (ODT) documents read into plain text: one small document per
// rule, made by the test, with the whole text it must give (or the failure it must fail with).
#include <gtest/gtest.h>

#include <functional>

#include "ebook/ebook_reader.h"
#include "tests/support/office_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::DocxEntries;
using test::OdtEntries;
using test::WordPart;
using test::ZipEntry;

// A paragraph of runs, with paragraph properties.
std::string P(const std::string& runs, const std::string& pPr = "") {
  return "<w:p>" + (pPr.empty() ? "" : "<w:pPr>" + pPr + "</w:pPr>") + runs + "</w:p>";
}
// A run of text, with run properties.
std::string R(const std::string& text, const std::string& rPr = "") {
  return "<w:r>" + (rPr.empty() ? "" : "<w:rPr>" + rPr + "</w:rPr>") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
std::string StyleId(const std::string& id) {
  return "<w:pStyle w:val=\"" + id + "\"/>";
}
std::string NumPr(const std::string& numId, int level) {
  return "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + numId +
         "\"/></w:numPr>";
}
std::string Style(const std::string& id, const std::string& name, const std::string& inner = "",
                  const std::string& type = "paragraph") {
  return "<w:style w:type=\"" + type + "\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name +
         "\"/>" + inner + "</w:style>";
}
std::string Field(const char* type) {
  return std::string("<w:r><w:fldChar w:fldCharType=\"") + type + "\"/></w:r>";
}
std::string Instruction(const std::string& text) {
  return "<w:r><w:instrText xml:space=\"preserve\">" + text + "</w:instrText></w:r>";
}
std::string NoteRef(const char* element, const std::string& id, const std::string& more = "") {
  return std::string("<w:r><w:") + element + " w:id=\"" + id + "\"" + more + "/></w:r>";
}
std::string Cell(const std::string& content, const std::string& tcPr = "") {
  return "<w:tc>" + (tcPr.empty() ? "" : "<w:tcPr>" + tcPr + "</w:tcPr>") + content + "</w:tc>";
}
std::string Row(const std::string& cells) {
  return "<w:tr>" + cells + "</w:tr>";
}
std::string Table(const std::string& rows) {
  return "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"100\"/></w:tblGrid>" + rows + "</w:tbl>";
}

std::string Styles(const std::string& styles) {
  return WordPart("w:styles", styles);
}

struct Case {
  const char* name;
  std::vector<ZipEntry> entries;
  std::string text;       // the whole text, when it reads
  std::string failure{};  // a part of the failure, when it fails
  std::string warning{};  // a part of a warning, when one is expected
  std::string format{"docx"};
};

Case DocxStructure() {
  const std::string styles =
      Styles(Style("berschrift1", "heading 1", "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
             Style("Titel", "Title") + Style("Zitat", "Quote", "<w:basedOn w:val=\"Zitat\"/>") +
             Style("Mine", "My heading", "<w:basedOn w:val=\"berschrift1\"/>"));
  const std::string body =
      P(R("Doc title"), StyleId("Titel")) + P(R("Chapter"), StyleId("berschrift1")) +
      P(R("One") +
        "<w:r><w:tab/><w:t>two</w:t><w:br/><w:t>three</w:t><w:cr/><w:t>four</w:t>"
        "</w:r>") +
      P(R("Based on a heading"), StyleId("Mine")) + P(R("Quoted"), StyleId("Zitat")) +
      P(R("Own outline"), "<w:outlineLvl w:val=\"2\"/>") +
      P(R("Body level"), StyleId("berschrift1") + "<w:outlineLvl w:val=\"9\"/>") +
      P("<w:r><w:t>non</w:t><w:noBreakHyphen/><w:t>breaking soft</w:t><w:softHyphen/>"
        "<w:t>hyphen</w:t><w:sym w:font=\"Symbol\" w:char=\"F0B7\"/><w:sym w:font=\"X\" "
        "w:char=\"263A\"/></w:r>") +
      P(R("Before") + "<w:r><w:br w:type=\"page\"/></w:r>" + R("after the page")) + "<w:p/>" +
      "<w:p>\n  <w:r>\n    <w:t>Layout</w:t>\n  </w:r>\n</w:p>";
  return {"DocxStructure", DocxEntries(body, {{"word/styles.xml", styles}}),
          "Doc title\n\nChapter\nOne two\nthree\nfour\n\nBased on a heading\nQuoted\n\nOwn "
          "outline\nBody level\nnon-breaking softhyphen\u263A\nBefore\nafter the page\nLayout\n"};
}

Case DocxLists() {
  auto level = [](int ilvl, const char* format, int start) {
    return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\"><w:start w:val=\"" +
           std::to_string(start) + "\"/><w:numFmt w:val=\"" + format + "\"/></w:lvl>";
  };
  auto num = [](const char* id, const char* abstract, const std::string& more = "") {
    return std::string("<w:num w:numId=\"") + id + "\"><w:abstractNumId w:val=\"" + abstract +
           "\"/>" + more + "</w:num>";
  };
  const std::string numbering = WordPart(
      "w:numbering",
      "<w:abstractNum w:abstractNumId=\"1\">" + level(0, "decimal", 1) +
          level(1, "lowerLetter", 1) + "</w:abstractNum><w:abstractNum w:abstractNumId=\"2\">" +
          level(0, "bullet", 1) + level(1, "none", 1) +
          "</w:abstractNum><w:abstractNum w:abstractNumId=\"3\">" + level(0, "decimal", 5) +
          "</w:abstractNum>" + num("1", "1") + num("2", "1") +
          num("3", "1",
              "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/></w:lvlOverride>") +
          num("4", "2") + num("5", "3") + num("6", "9"));
  const std::string styles =
      Styles(Style("ListBullet", "List Bullet", "<w:pPr>" + NumPr("4", 0) + "</w:pPr>"));
  const std::string body =
      P(R("a"), NumPr("1", 0)) + P(R("b"), NumPr("1", 1)) + P(R("c"), NumPr("1", 1)) +
      P(R("d"), NumPr("1", 0)) + P(R("e"), NumPr("1", 1)) + P(R("f"), NumPr("2", 0)) +
      P(R("g"), NumPr("3", 0)) + P(R("h"), NumPr("3", 0)) + P(R("i"), StyleId("ListBullet")) +
      P(R("j"), NumPr("4", 1)) + P(R("k"), NumPr("5", 0)) + P(R("l"), NumPr("0", 0)) +
      P(R("m"), NumPr("6", 0));
  return {"DocxListsCountedPerListAndLevel",
          DocxEntries(body, {{"word/numbering.xml", numbering}, {"word/styles.xml", styles}}),
          "1. a\n1. b\n2. c\n2. d\n1. e\n3. f\n1. g\n2. h\n- i\nj\n5. k\nl\nm\n"};
}

Case DocxTables() {
  const std::string merged = "<w:vMerge w:val=\"restart\"/>";
  const std::string body =
      Table(Row(Cell(P(R("h1"))) + Cell(P(R("h2"))) + Cell(P(R("h3")))) +
            Row(Cell(P(R("c1"))) + Cell("<w:p/>") + Cell(P(R("p1")) + P(R("p2")))) +
            Row(Cell(P(R("x") + "<w:r><w:br/></w:r>" + R("y"))) + Cell(P(R("m")), merged) +
                Cell(Table(Row(Cell(P(R("n1"))) + Cell(P(R("n2"))))))) +
            Row(Cell(P(R("y"))) + Cell("<w:p/>", "<w:vMerge/>") + Cell(P(R("z"))))) +
      P(R("after"));
  return {"DocxTables", DocxEntries(body),
          "h1 | h2 | h3\nc1 | | p1 p2\nx y | m | n1 | n2\ny | z\nafter\n"};
}

Case DocxNotes() {
  const std::string mark = "<w:r><w:footnoteRef/></w:r>";
  const std::string footnotes =
      WordPart("w:footnotes",
               "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
               "</w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r>"
               "<w:continuationSeparator/></w:r></w:p></w:footnote><w:footnote w:id=\"1\">" +
                   P(mark + R(" First note.")) + "</w:footnote><w:footnote w:id=\"2\">" +
                   P(mark + R(" Second")) + P(R("more")) + "</w:footnote><w:footnote w:id=\"3\">" +
                   P(R("* Starred")) + "</w:footnote>");
  const std::string endnotes =
      WordPart("w:endnotes", "<w:endnote w:id=\"1\">" +
                                 P("<w:r><w:endnoteRef/></w:r>" + R("End note.")) + "</w:endnote>");
  const std::string body = P(R("Text") + NoteRef("footnoteReference", "1") + R(" and") +
                             NoteRef("footnoteReference", "2") + R(" star") +
                             NoteRef("footnoteReference", "3", " w:customMarkFollows=\"1\"") +
                             R("*") + R(" end") + NoteRef("endnoteReference", "1") + R(" again") +
                             NoteRef("footnoteReference", "1") + NoteRef("footnoteReference", "9"));
  return {"DocxNotesAfterTheText",
          DocxEntries(body, {{"word/footnotes.xml", footnotes}, {"word/endnotes.xml", endnotes}}),
          "Text[1] and[2] star* end[3] again[1][4]\n\nFootnotes\n[1] First note.\n[2] Second\n"
          "more\n* Starred\n\nEndnotes\n[3] End note.\n"};
}

Case DocxRevisionsAndHiddenText() {
  const std::string styles =
      Styles(Style("Secret", "Secret", "<w:rPr><w:vanish/></w:rPr>", "character") +
             Style("HiddenPara", "Hidden paragraph", "<w:rPr><w:vanish/></w:rPr>"));
  const std::string body =
      P(R("kept ") + "<w:del><w:r><w:delText>gone </w:delText></w:r></w:del>" +
        "<w:ins><w:r><w:t xml:space=\"preserve\">inserted </w:t></w:r></w:ins>" +
        "<w:moveFrom><w:r><w:t>moved away </w:t></w:r></w:moveFrom>" +
        "<w:moveTo><w:r><w:t>moved here</w:t></w:r></w:moveTo>") +
      P(R("a") + R("hidden", "<w:vanish/>") + R("b", "<w:vanish w:val=\"0\"/>") +
        R("secret", "<w:rStyle w:val=\"Secret\"/>") + R("c")) +
      P(R("all hidden"), StyleId("HiddenPara")) +
      P(R("shown anyway", "<w:vanish w:val=\"false\"/>"), StyleId("HiddenPara")) +
      P(R("joined"), "<w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr>") + P(R("to the next"));
  return {"DocxDeletedAndHiddenTextLeftOut", DocxEntries(body, {{"word/styles.xml", styles}}),
          "kept inserted moved here\nabc\nshown anyway\njoined to the next\n"};
}

Case DocxFields() {
  const std::string body =
      P(R("See ") + Field("begin") + Instruction(" HYPERLINK \"http://x\" ") + Field("separate") +
        R("the link") + Field("end") + R(" now")) +
      P(Field("begin") + Instruction("IF ") + Field("begin") + Instruction("MERGEFIELD a") +
        Field("separate") + R("inner") + Field("end") + Instruction(" = 1 ") + Field("separate") +
        R("outer result") + Field("end")) +
      P("<w:fldSimple w:instr=\" PAGE \"><w:r><w:t>7</w:t></w:r></w:fldSimple>") +
      P(Field("begin") + Instruction("TOC \\o") + Field("separate") + R("Entry one")) +
      P(R("Entry two") + Field("end")) + P(R("after"));
  return {"DocxFieldsGiveTheirResults", DocxEntries(body),
          "See the link now\nouter result\n7\nEntry one\nEntry two\nafter\n"};
}

Case DocxDrawings() {
  const std::string box = "<w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent>";
  const std::string body =
      P(R("before") +
        "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
        "<wps:txbx>" +
        box + "</wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox>" + box +
        "</v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>" + R("after") +
        "<m:oMath><m:r><m:t>x=1</m:t></m:r></m:oMath>");
  return {"DocxTextBoxOnceAndNoFormula", DocxEntries(body), "before\nbox\nafter\n"};
}

// The package's relationships name the main document, its own the styles, wherever they are.
Case DocxRelationships() {
  const char* relations =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
      "2006/relationships\">";
  return {"DocxPartsFoundThroughRelationships",
          {{"_rels/.rels",
            std::string(relations) +
                "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                "2006/relationships/officeDocument\" Target=\"/content/main.xml\"/><Relationship "
                "Id=\"r2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
                "metadata/core-properties\" Target=\"meta/core.xml\"/></Relationships>"},
           {"content/_rels/main.xml.rels",
            std::string(relations) +
                "<Relationship Id=\"s\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                "2006/relationships/styles\" Target=\"../styling/s.xml\"/><Relationship Id=\"e\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "hyperlink\" Target=\"http://example.org/\" TargetMode=\"External\"/>"
                "</Relationships>"},
           {"content/main.xml", WordPart("w:document", "<w:body>" + P(R("Heading"), StyleId("H")) +
                                                           P(R("text")) + "</w:body>")},
           {"styling/s.xml", Styles(Style("H", "heading 2"))},
           {"word/document.xml",
            WordPart("w:document", "<w:body>" + P(R("not this one")) + "</w:body>")},
           {"meta/core.xml", test::CoreProperties("Report", "Ann  A; Bob B;")}},
          "Report\nAnn A, Bob B\n\nHeading\ntext\n"};
}

std::vector<Case> DocxCases() {
  return {
      DocxStructure(),
      DocxLists(),
      DocxTables(),
      DocxNotes(),
      DocxRevisionsAndHiddenText(),
      DocxFields(),
      DocxDrawings(),
      DocxRelationships(),
      {"DocxNotWellFormedReadOn",
       {{"word/document.xml",
         "<w:document xmlns:w=\"http://schemas."
         "openxmlformats.org/wordprocessingml/"
         "2006/main\"><w:body><w:p><w:r><w:t>"
         "cut</w:t></w:r></w:p><w:p>"}},
       "cut\n",
       "",
       "(word/document.xml) is not well-formed XML (first at line 1"},
      {"DocxMainDocumentMissing",
       {{"_rels/.rels",
         "<Relationships><Relationship Type=\"x/officeDocument\" Target=\"word/gone.xml\"/>"
         "</Relationships>"},
        {"word/document.xml", WordPart("w:document", "<w:body>" + P(R("x")) + "</w:body>")}},
       "",
       "book.docx holds no word/gone.xml"},
      {"DocxWithoutBody",
       {{"word/document.xml", WordPart("w:document", "")}},
       "",
       "word/document.xml is not a Word document (no body)"},
      {"DocxWithoutText", DocxEntries("<w:p/>" + P(R("  "))), "", "the book holds no text"},
  };
}

std::string Op(const std::string& inner, const std::string& style = "") {
  return "<text:p" + (style.empty() ? "" : " text:style-name=\"" + style + "\"") + ">" + inner +
         "</text:p>";
}
std::string Item(const std::string& inner, const std::string& attributes = "") {
  return "<text:list-item" + attributes + ">" + inner + "</text:list-item>";
}
std::string List(const std::string& items, const std::string& attributes) {
  return "<text:list" + attributes + ">" + items + "</text:list>";
}
std::string ListStyle(const std::string& name, const std::string& levels) {
  return "<text:list-style style:name=\"" + name + "\">" + levels + "</text:list-style>";
}
std::string NumberLevel(int level, const std::string& format, int start = 1) {
  return "<text:list-level-style-number text:level=\"" + std::to_string(level) +
         "\" style:num-format=\"" + format + "\" text:start-value=\"" + std::to_string(start) +
         "\"/>";
}
std::string BulletLevel(int level) {
  return "<text:list-level-style-bullet text:level=\"" + std::to_string(level) +
         "\" text:bullet-char=\"\u2022\"/>";
}
std::string TableRow(const std::string& cells) {
  return "<table:table-row>" + cells + "</table:table-row>";
}
std::string TableCell(const std::string& content) {
  return "<table:table-cell office:value-type=\"string\">" + content + "</table:table-cell>";
}

Case OdtStructure() {
  const std::string styles =
      "<style:style style:name=\"Title\" style:display-name=\"Title\" style:family=\"paragraph\"/>";
  const std::string automatic =
      "<style:style style:name=\"P1\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Title\"/>";
  const std::string text =
      "\n  <text:sequence-decls><text:sequence-decl text:name=\"Figure\"/></text:sequence-decls>" +
      Op("Doc title", "P1") + "<text:h text:outline-level=\"2\">Chapter</text:h>\n  " +
      Op("One<text:s text:c=\"3\"/>two<text:tab/>three<text:line-break/>four"
         "<text:soft-page-break/> five") +
      Op("") +
      Op("<text:span>spanned</text:span> <text:a xlink:href=\"#x\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\">link</text:a>");
  return {"OdtStructure",
          OdtEntries(text, automatic, styles),
          "Doc title\n\nChapter\nOne two three\nfour five\nspanned link\n",
          "",
          "",
          "odt"};
}

Case OdtLists() {
  const std::string automatic = ListStyle("L1", NumberLevel(1, "1") + BulletLevel(2)) +
                                ListStyle("L2", NumberLevel(1, "1", 4)) +
                                ListStyle("L3", NumberLevel(1, ""));
  const std::string text =
      List(Item(Op("a") + List(Item(Op("b")), "")) + "<text:list-header>" + Op("header") +
               "</text:list-header>" + Item(Op("c") + Op("c2")) +
               Item(List(Item(Op("nested only")), "")),
           " text:style-name=\"L1\" xml:id=\"list1\"") +
      Op("between") +
      List(Item(Op("d")), " text:style-name=\"L1\" text:continue-numbering=\"true\"") +
      List(Item(Op("e"), " text:start-value=\"7\"") + Item(Op("f")), " text:style-name=\"L1\"") +
      List(Item(Op("g")), " text:style-name=\"L2\"") +
      List(Item(Op("h")), " text:style-name=\"L3\"") +
      List(Item(Op("i")), " text:style-name=\"L1\" text:continue-list=\"list1\"");
  return {"OdtListsWithTheirMarkers",
          OdtEntries(text, automatic),
          "1. a\n- b\nheader\n2. c\nc2\n- nested only\nbetween\n3. d\n7. e\n8. f\n4. g\nh\n4. i\n",
          "",
          "",
          "odt"};
}

Case OdtTablesAndNotes() {
  const std::string text =
      "<table:table><table:table-column table:number-columns-repeated=\"3\"/>"
      "<table:table-header-rows>" +
      TableRow(TableCell(Op("h1")) + TableCell(Op("h2")) + TableCell(Op("h3"))) +
      "</table:table-header-rows>" +
      TableRow(TableCell(Op("c1")) + TableCell("") + TableCell(Op("p1") + Op("p2"))) +
      TableRow("<table:table-cell table:number-columns-spanned=\"2\">" + Op("wide") +
               "</table:table-cell><table:covered-table-cell/>" +
               TableCell("<table:table>" + TableRow(TableCell(Op("n1")) + TableCell(Op("n2"))) +
                         "</table:table>")) +
      "</table:table>" +
      Op("Text<text:note text:id=\"ftn1\" text:note-class=\"footnote\"><text:note-citation>1"
         "</text:note-citation><text:note-body>" +
         Op("Foot.") + Op("more") +
         "</text:note-body></text:note> end<text:note text:note-class=\"endnote\">"
         "<text:note-citation>i</text:note-citation><text:note-body>" +
         Op("End.") + "</text:note-body></text:note>.");
  return {"OdtTablesAndNotes",
          OdtEntries(text),
          "h1 | h2 | h3\nc1 | | p1 p2\nwide | n1 | n2\nText[1] end[2].\n\nFootnotes\n[1] Foot.\n"
          "more\n\nEndnotes\n[2] End.\n",
          "",
          "",
          "odt"};
}

Case OdtHiddenAndLeftOut() {
  const std::string automatic =
      "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties "
      "text:display=\"none\"/></style:style><style:style style:name=\"P9\" "
      "style:family=\"paragraph\"><style:text-properties text:display=\"none\"/></style:style>";
  const std::string text =
      Op("a<text:span text:style-name=\"T1\">hidden</text:span>b<office:annotation><dc:creator>"
         "x</dc:creator>" +
         Op("comment") + "</office:annotation>c") +
      "<text:section text:name=\"S\" text:display=\"none\">" + Op("hidden section") +
      "</text:section><text:section text:name=\"V\">" + Op("shown section") + "</text:section>" +
      Op("<text:hidden-paragraph text:is-hidden=\"true\"/>hidden paragraph") +
      Op("hidden by its style", "P9") +
      Op("x<text:hidden-text text:is-hidden=\"true\" text:string-value=\"h\">h</text:hidden-text>"
         "y") +
      "<text:tracked-changes><text:changed-region text:id=\"c1\"><text:deletion>" + Op("deleted") +
      "</text:deletion></text:changed-region></text:tracked-changes>" +
      Op("<draw:frame><draw:image><office:binary-data>QUJD</office:binary-data></draw:image>"
         "<svg:title>alt</svg:title><svg:desc>description</svg:desc></draw:frame>pic") +
      Op("<draw:frame><draw:text-box>" + Op("in a box") + "</draw:text-box></draw:frame>") +
      "<text:table-of-content><text:table-of-content-source><text:index-title-template>"
      "Contents</text:index-title-template></text:table-of-content-source><text:index-body>" +
      Op("Entry") + "</text:index-body></text:table-of-content>" +
      Op("<text:ruby><text:ruby-base>漢</text:ruby-base><text:ruby-text>kan</text:ruby-text>"
         "</text:ruby>字");
  return {"OdtHiddenChangesAndImagesLeftOut",
          OdtEntries(text, automatic),
          "abc\nshown section\nxy\npic\nin a box\nEntry\n漢字\n",
          "",
          "",
          "odt"};
}

std::vector<Case> OdtCases() {
  std::vector<ZipEntry> encrypted = OdtEntries(Op("x"));
  encrypted[1].bytes =
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">"
      "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\"/></manifest:file-entry>"
      "</manifest:manifest>";
  std::vector<ZipEntry> noContent = OdtEntries(Op("x"));
  noContent.erase(noContent.begin() + 2);
  return {
      OdtStructure(),
      OdtLists(),
      OdtTablesAndNotes(),
      OdtHiddenAndLeftOut(),
      {"OdtMetadata",
       OdtEntries(Op("Text"), "", "",
                  "<dc:title> Roman </dc:title><meta:initial-creator>Ann A</meta:initial-creator>"
                  "<dc:creator>Editor E</dc:creator>"),
       "Roman\nAnn A\n\nText\n", "", "", "odt"},
      {"OdtAuthorFromTheLastEditorWithoutInitialCreator",
       OdtEntries(Op("Text"), "", "", "<dc:creator>Ed E; Al A</dc:creator>"),
       "Ed E, Al A\n\nText\n", "", "", "odt"},
      {"OdtEncrypted", encrypted, "", "book.odt is protected by a password", "", "odt"},
      {"OdtWithoutContent", noContent, "", "book.odt holds no content.xml", "", "odt"},
  };
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class OfficeReader : public ::testing::TestWithParam<Case> {
 protected:
  test::TempDir dir_;
};

TEST_P(OfficeReader, ReadsAsExpected) {
  const Case& c = GetParam();
  const std::string path = (dir_.path() / (c.format == "odt" ? "book.odt" : "book.docx")).string();
  ASSERT_TRUE(test::WriteZip(path, c.entries));
  ASSERT_EQ(SniffInputFormat(path).id, c.format);
  const InputFormat& format = *FindInputFormat(c.format);
  std::string text, failure;
  EbookInfo info;
  const bool ok = ReadEbook(
      path, format, {},
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, &failure);
  if (!c.failure.empty()) {
    EXPECT_FALSE(ok);
    EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos) << "one line";
    return;
  }
  ASSERT_TRUE(ok) << failure;
  EXPECT_EQ(text, c.text);
  std::string warnings;
  for (const std::string& warning : info.warnings) warnings += warning + "\n";
  if (c.warning.empty()) {
    EXPECT_EQ(warnings, "");
  } else {
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
  }
  // The title and authors alone, as the window names a book, are those of the text's header.
  EbookInfo alone;
  ASSERT_TRUE(ReadEbookInfo(path, format, alone, &failure)) << failure;
  EXPECT_EQ(alone.title, info.title);
  EXPECT_EQ(alone.authors, info.authors);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Docx, OfficeReader, ::testing::ValuesIn(DocxCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Odt, OfficeReader, ::testing::ValuesIn(OdtCases()), CaseName);

}  // namespace
}  // namespace tavolin
