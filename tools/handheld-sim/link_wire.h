// The handheld's view of the link protocol's units: command frames, link frames, data blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin::sim {

inline constexpr uint8_t kSyncPattern[6] = {0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
inline constexpr uint8_t kFramePreamble[3] = {0x0A, 0x0B, 0x01};
inline constexpr uint8_t kCommandMagic[4] = {0x00, 0xB0, 0xAC, 0xDA};
inline constexpr uint8_t kBlockPreamble[3] = {0x0D, 0x0A, 0x0C};
inline constexpr size_t kLargestBlock = 10240;
inline constexpr uint8_t kProbeCheck = 0x55;
inline constexpr uint8_t kQueryPresent = 4;
inline constexpr uint8_t kQueryAbsent = 0;

enum CommandCode : uint8_t {
  CmdQueryFile = 0,
  CmdSendFile = 1,
  CmdSendFileToDir = 2,
  CmdEndSession = 3
};

struct LinkFrame {
  uint8_t kind = 0;
  uint8_t first = 0;
  uint8_t second = 0;
};

struct Command {
  uint8_t code = 0;
  std::string path;             // the remote path: queried, or echoed and stored
  std::string directory, name;  // CmdSendFileToDir only
};

// A command from its code and payload. Nothing when a string the code needs has no zero byte;
// an unknown code gives a command with no path.
std::optional<Command> ParseCommand(uint8_t code, const std::vector<uint8_t>& payload);

// The echo of a remote path: its bytes and the terminating zero, two to a kind 1 frame (the last
// frame padded with a zero).
std::vector<LinkFrame> EchoFrames(std::string_view path);

uint16_t BlockChecksum(const uint8_t* data, size_t size);
// The value a ready frame carries for a file of `size` bytes.
uint16_t SizeValue(uint64_t size);

std::vector<uint8_t> FrameBytes(const LinkFrame& frame);
std::vector<uint8_t> QueryReply(bool present);

// For --verbose: a frame's meaning as the handheld understands it, and a hex dump.
std::string DescribeDesktopFrame(const LinkFrame& frame);
std::string DescribeHandheldFrame(const LinkFrame& frame);
std::string HexDump(const uint8_t* data, size_t size, size_t limit = 48);

}  // namespace tavolin::sim
