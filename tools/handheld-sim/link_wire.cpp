#include "tools/handheld-sim/link_wire.h"

#include <iterator>

#include "link/link_trace.h"

namespace tavolin::sim {
namespace {

// The zero-terminated string at `pos`; nothing when no zero byte follows.
std::optional<std::string> TakeString(const std::vector<uint8_t>& payload, size_t& pos) {
  for (size_t i = pos; i < payload.size(); ++i)
    if (payload[i] == 0) {
      std::string s(payload.begin() + static_cast<std::ptrdiff_t>(pos),
                    payload.begin() + static_cast<std::ptrdiff_t>(i));
      // Skips the zero as well, so the next call starts at the following string: in "a\0b\0" the
      // position goes 0, 2, 4. When no zero is found it stays where it was.
      pos = i + 1;
      return s;
    }
  return std::nullopt;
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
    // Each string is looked for only if the one before was found, so testing `name` covers all
    // three. Bytes after the last string are ignored.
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
  // "AB" becomes 41 42 00 and is padded to two frames; "ABC" with its zero is already even. An
  // empty path still gives one frame of two zeros.
  if (bytes.size() % 2) bytes.push_back('\0');
  std::vector<LinkFrame> frames;
  for (size_t i = 0; i < bytes.size(); i += 2)
    frames.push_back(
        {FrameEcho, static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(bytes[i + 1])});
  return frames;
}

// The sum of the bytes modulo 65536, 0 for an empty block: 300 bytes of FF add up to 76500, which
// gives 10964.
uint16_t BlockChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

// Whole hundreds plus one, so 0 and 99 give 1 and 250 gives 3. Only the low 16 bits are kept.
uint16_t SizeValue(uint64_t size) {
  return static_cast<uint16_t>(size / 100 + 1);
}

std::vector<uint8_t> FrameBytes(const LinkFrame& f) {
  return {kLinkPreamble[0], kLinkPreamble[1], kLinkPreamble[2], f.kind, f.first, f.second};
}

std::vector<uint8_t> QueryReply(bool present) {
  return {kCommandMagic[0],
          kCommandMagic[1],
          kCommandMagic[2],
          kCommandMagic[3],
          static_cast<uint8_t>(kCommandLengthBase),
          0x00,
          present ? QueryPresent : QueryAbsent};
}

std::string DescribeDesktopFrame(const LinkFrame& f) {
  if (f.kind == FrameProbe) return "probe (check " + HexByte(f.second) + ")";
  if (f.kind == FrameReply && f.first == ReplyProbeAnswer)
    return "answer to our probe (" + HexByte(f.second) + ")";
  if (f.kind == FrameReply && f.first == ReplyEchoMismatch) return "echo mismatch reported";
  if (f.kind == FrameReady)
    return "ready to send a block (size value " +
           std::to_string(unsigned{f.first} << 8 | f.second) + ")";
  if (f.kind == FrameAllSent && f.first == kAllSentMark) return "all data sent";
  return "unexpected frame";
}

std::string DescribeHandheldFrame(const LinkFrame& f) {
  // Indexed by LinkReply.
  static const char* const kReplies[] = {
      "answer to the probe",      "send the current block", "no action",      "block arrived",
      "announce the block again", "transfer complete",      "transfer failed"};
  // Stops the build when the table and the enum differ in length; the order of the texts has to be
  // kept by hand.
  static_assert(std::size(kReplies) == ReplyFailed + 1);
  if (f.kind == FrameProbe) return "probe";
  if (f.kind == FrameEcho) {
    std::string chars;
    for (uint8_t c : {f.first, f.second})
      chars += c == 0 ? std::string("\\0") : Printable(std::string(1, static_cast<char>(c)));
    return "echo \"" + chars + "\"";
  }
  // The range test comes before the lookup, so a reply code beyond the table falls through to
  // "frame".
  if (f.kind == FrameReply && f.first < std::size(kReplies)) return kReplies[f.first];
  return "frame";
}

}  // namespace tavolin::sim
