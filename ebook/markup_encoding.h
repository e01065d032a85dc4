// The encoding of a markup document's bytes, and the bytes as UTF-8 for the parsers. A
// document says its encoding in a byte-order mark, an XML declaration or (HTML) a <meta
// charset>; when what it declares is unknown or does not fit its bytes, it is read in the
// character-set detector's guess instead, with a warning, since a book whose every letter
// became U+FFFD is of no use. An encoding that the user names overrides all of these.
#pragma once

#include <string>
#include <string_view>

namespace tavolin {

enum class MarkupKind {
  kXml,    // FB2, an EPUB's package: its XML declaration, else UTF-8
  kXhtml,  // its XML declaration, else UTF-8, else the charset of a <meta>
  kHtml,   // an XML declaration or a <meta>, else valid UTF-8, else the detector's guess
};

struct DecodedMarkup {
  // The document in UTF-8, without its byte-order mark; in XML, a NUL byte (which would end
  // the parse there) is U+FFFD, as is every byte that is no character of the encoding.
  std::string text;
  std::string encoding;  // what the bytes were read as (an iconv name)
  // Set when the declared encoding (or XML's UTF-8, for a document that declares none) was
  // set aside for the detector's guess: why, and what the document was read as instead.
  std::string warning;
};

// `bytes` read as UTF-8: in `named` when it is not empty, else in the encoding found as above.
DecodedMarkup DecodeMarkup(std::string_view bytes, const std::string& named, MarkupKind kind);

// The encoding of an HTML document's bytes, as an iconv name, without looking at whether the
// bytes fit it: a byte-order mark, then a <meta charset> or its http-equiv form (or an XML
// declaration), then valid UTF-8, then the character-set detector, else windows-1252. A
// declared gb2312 or gbk is GB18030, which holds them both: pages that declare gb2312 often
// use GBK's further characters.
std::string HtmlEncoding(std::string_view bytes);

// The character-set detector's guess for `bytes`, from a sample of at most 256 KiB of the
// parts that hold bytes above 127 (the detector takes about a second a megabyte); empty when
// it cannot tell or finds plain ASCII.
std::string DetectMarkupEncoding(std::string_view bytes);

}  // namespace tavolin
