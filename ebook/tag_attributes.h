// The attributes of a markup document's start tags, held to a number before libxml2 parses it:
// its parsers spend time on the square of an element's attributes (each is compared with those
// before it and appended at the end of their list), so that one element of 100,000 attributes
// takes a minute. A tag past the limit keeps its first `limit` attributes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavolin {

// Scans the start tags of `markup` (bytes in an encoding in which markup is ASCII: UTF-8 or a
// single-byte one) as the parsers read them, skipping comments, CDATA sections, processing
// instructions, declarations and the contents of <script> and <style>. When some tag has more
// than `limit` attributes, `capped` gets the document with the attributes past the limit
// removed, and the number of such tags is returned; otherwise 0, and `capped` is untouched.
size_t CapAttributes(std::string_view markup, size_t limit, std::string& capped);

}  // namespace tavolin
