// The handheld's view of the link protocol's units: command frames, link frames, data blocks.
// It encodes and decodes them on its own, so that it checks the session independently; the
// byte values come from the shared vocabulary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_protocol.h"

namespace tavolin::sim {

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

// For --verbose: a frame's meaning as the handheld understands it. Units are dumped with
// HexDump, cut after kTraceDumpLimit bytes.
std::string DescribeDesktopFrame(const LinkFrame& frame);
std::string DescribeHandheldFrame(const LinkFrame& frame);
inline constexpr size_t kTraceDumpLimit = 48;

}  // namespace tavolin::sim
