#include "tools/handheld-sim/link_wire.h"

#include <cstdio>

namespace tavolin::sim {
namespace {

// The zero-terminated string at `pos`; nothing when no zero byte follows.
std::optional<std::string> TakeString(const std::vector<uint8_t>& payload, size_t& pos) {
  for (size_t i = pos; i < payload.size(); ++i)
    if (payload[i] == 0) {
      std::string s(payload.begin() + static_cast<std::ptrdiff_t>(pos),
                    payload.begin() + static_cast<std::ptrdiff_t>(i));
      pos = i + 1;
      return s;
    }
  return std::nullopt;
}

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::optional<Command> ParseCommand(uint8_t code, const std::vector<uint8_t>& payload) {
  Command c;
  c.code = code;
  size_t pos = 0;
  if (code == CmdQueryFile || code == CmdSendFile) {
    auto path = TakeString(payload, pos);
    if (!path) return std::nullopt;
    c.path = *path;
  } else if (code == CmdSendFileToDir) {
    auto path = TakeString(payload, pos);
    auto dir = path ? TakeString(payload, pos) : std::nullopt;
    auto name = dir ? TakeString(payload, pos) : std::nullopt;
    if (!name) return std::nullopt;
    c.path = *path;
    c.directory = *dir;
    c.name = *name;
  }
  return c;
}

std::vector<LinkFrame> EchoFrames(std::string_view path) {
  std::string bytes(path);
  bytes.push_back('\0');
  if (bytes.size() % 2) bytes.push_back('\0');
  std::vector<LinkFrame> frames;
  for (size_t i = 0; i < bytes.size(); i += 2)
    frames.push_back({1, static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(bytes[i + 1])});
  return frames;
}

uint16_t BlockChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

uint16_t SizeValue(uint64_t size) {
  return static_cast<uint16_t>(size / 100 + 1);
}

std::vector<uint8_t> FrameBytes(const LinkFrame& f) {
  return {kFramePreamble[0], kFramePreamble[1], kFramePreamble[2], f.kind, f.first, f.second};
}

std::vector<uint8_t> QueryReply(bool present) {
  return {kCommandMagic[0],
          kCommandMagic[1],
          kCommandMagic[2],
          kCommandMagic[3],
          0x03,
          0x00,
          present ? kQueryPresent : kQueryAbsent};
}

std::string DescribeDesktopFrame(const LinkFrame& f) {
  char text[80];
  if (f.kind == 0)
    std::snprintf(text, sizeof text, "probe (check %02X)", f.second);
  else if (f.kind == 2 && f.first == 0)
    std::snprintf(text, sizeof text, "answer to our probe (%02X)", f.second);
  else if (f.kind == 2 && f.first == 2)
    std::snprintf(text, sizeof text, "echo mismatch reported");
  else if (f.kind == 3)
    std::snprintf(text, sizeof text, "ready to send a block (size value %u)",
                  unsigned{f.first} << 8 | f.second);
  else if (f.kind == 4 && f.first == 3)
    std::snprintf(text, sizeof text, "all data sent");
  else
    std::snprintf(text, sizeof text, "unexpected frame");
  return text;
}

std::string DescribeHandheldFrame(const LinkFrame& f) {
  static const char* const kReplies[] = {
      "answer to the probe",      "send the current block", "no action",      "block arrived",
      "announce the block again", "transfer complete",      "transfer failed"};
  if (f.kind == 0) return "probe";
  if (f.kind == 1) {
    std::string chars;
    for (uint8_t c : {f.first, f.second})
      chars += c == 0 ? std::string("\\0") : Printable(std::string(1, static_cast<char>(c)));
    return "echo \"" + chars + "\"";
  }
  if (f.kind == 2 && f.first < 7) return kReplies[f.first];
  return "frame";
}

std::string HexDump(const uint8_t* data, size_t size, size_t limit) {
  std::string out;
  char hex[4];
  for (size_t i = 0; i < size && i < limit; ++i) {
    std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", data[i]);
    out += hex;
  }
  if (size > limit) out += " ... (" + std::to_string(size) + " bytes)";
  return out;
}

}  // namespace tavolin::sim
