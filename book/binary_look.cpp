#include "book/binary_look.h"

#include <cstdint>

namespace tavolin {
namespace {

// Signatures that no text starts with: bytes below 0x20 or above 0x7E, or a run of letters too
// odd for a first word.
struct Signature {
  size_t offset;
  std::string_view bytes;
  const char* name;
};

constexpr Signature kSignatures[] = {
    {0,
     std::string_view("\x7F"
                      "ELF",
                      4),
     "ELF"},
    {0, std::string_view("\x89PNG\r\n\x1A\n", 8), "PNG"},
    {0, std::string_view("\xFF\xD8\xFF", 3), "JPEG"},
    {0, "GIF87a", "GIF"},
    {0, "GIF89a", "GIF"},
    {0, std::string_view("II*\0", 4), "TIFF"},
    {0, std::string_view("MM\0*", 4), "TIFF"},
    {0, std::string_view("PK\x03\x04", 4), "zip"},
    {0, std::string_view("PK\x05\x06", 4), "zip"},
    {0, std::string_view("PK\x07\x08", 4), "zip"},
    {0, "%PDF-", "PDF"},
    {0, std::string_view("\x1F\x8B", 2), "gzip"},
    {0,
     std::string_view("\xFD"
                      "7zXZ\0",
                      6),
     "xz"},
    {0, std::string_view("\x28\xB5\x2F\xFD", 4), "zstd"},
    {0, std::string_view("7z\xBC\xAF\x27\x1C", 6), "7z"},
    {0, std::string_view("Rar!\x1A\x07", 6), "RAR"},
    {0, "!<arch>\n", "ar"},
    {257, std::string_view("ustar", 5), "tar"},
    {0, std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), "an OLE compound file"},
    {0, std::string_view("\xFE\xED\xFA\xCE", 4), "Mach-O"},
    {0, std::string_view("\xFE\xED\xFA\xCF", 4), "Mach-O"},
    {0, std::string_view("\xCE\xFA\xED\xFE", 4), "Mach-O"},
    {0, std::string_view("\xCF\xFA\xED\xFE", 4), "Mach-O"},
    {0, std::string_view("\xCA\xFE\xBA\xBE", 4), "Java class"},
    {0, std::string_view("\0asm", 4), "WebAssembly"},
    {0, std::string_view("SQLite format 3\0", 16), "SQLite"},
    {0, "OggS", "Ogg"},
    {0, "fLaC", "FLAC"},
    {0, std::string_view("\x1A\x45\xDF\xA3", 4), "Matroska"},
    {4, "ftyp", "MP4"},
    {0, "ITSF", "CHM"},
    {60, "BOOKMOBI", "MOBI"},
    {60, "TEXtREAd", "PalmDoc"},
};

bool At(std::string_view head, size_t offset, std::string_view bytes) {
  return head.size() >= offset + bytes.size() && head.substr(offset, bytes.size()) == bytes;
}

uint32_t Little32(std::string_view head, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<uint8_t>(head[offset + i]);
  return value;
}

// Signatures of letters that a text may start with, checked further: "MZ" only with the PE
// header it points to, "BM" only with a bitmap's reserved zeros and one of its header sizes,
// "BZh" with the block magic, "ID3" with its version, "RIFF" with its form type.
const char* CheckedSignature(std::string_view head) {
  if (At(head, 0, "MZ") && head.size() >= 0x40) {
    const uint32_t pe = Little32(head, 0x3C);
    if (At(head, pe, std::string_view("PE\0\0", 4))) return "a Windows program";
  }
  if (At(head, 0, "BM") && head.size() >= 18 && Little32(head, 6) == 0) {
    const uint32_t info = Little32(head, 14);
    if (info == 12 || info == 40 || info == 52 || info == 56 || info == 108 || info == 124)
      return "BMP";
  }
  if (At(head, 0, "BZh") && head.size() >= 10 && head[3] >= '1' && head[3] <= '9' &&
      At(head, 4, "1AY&SY"))
    return "bzip2";
  if (At(head, 0, "ID3") && head.size() >= 5 && head[3] >= 2 && head[3] <= 4 && head[4] == 0)
    return "MP3";
  if (At(head, 0, "RIFF") && (At(head, 8, "WAVE") || At(head, 8, "AVI ") || At(head, 8, "WEBP")))
    return "RIFF";
  return nullptr;
}

// Percent of `part` in `whole`, rounded down, at least 1 when `part` is not 0.
int Percent(size_t part, size_t whole) {
  const size_t percent = part * 100 / whole;
  return static_cast<int>(percent == 0 && part > 0 ? 1 : percent);
}

}  // namespace

std::string BinarySignature(std::string_view head) {
  for (const Signature& signature : kSignatures) {
    if (At(head, signature.offset, signature.bytes)) return signature.name;
  }
  const char* checked = CheckedSignature(head);
  return checked ? checked : std::string();
}

std::string BinaryBytes(std::string_view sample, bool whole) {
  size_t nul = 0, control = 0;
  for (char c : sample) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x20) continue;
    nul += byte == 0;
    // Tab, LF, FF and CR lay a text out, ESC starts ISO-2022's shifts, 0x01 is the pixel space.
    control += byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r' && byte != 0x1B &&
               byte != 0x01;
  }
  const std::string of = "% of its " + std::string(whole ? "" : "first ") +
                         std::to_string(sample.size()) + " bytes are ";
  if (nul * 100 > sample.size())
    return std::to_string(Percent(nul, sample.size())) + of + "NUL bytes";
  if (control * 10 > sample.size())
    return std::to_string(Percent(control, sample.size())) + of + "control bytes";
  return std::string();
}

}  // namespace tavolin
