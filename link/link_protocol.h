// The link protocol's vocabulary: every byte value that has a meaning on the wire between the
// desktop and the handheld, named once. The session, the simulator (which encodes and decodes
// on its own, to check the session independently) and the test fakes all speak these names.
//
// Units on the wire, besides the bare sync bytes:
//   link frame     preamble 0A 0B 01, kind, first argument, second argument (both directions)
//   command frame  magic 00 B0 AC DA, length (16 bits, low byte first; it counts itself, the
//                  code byte and the payload), command code, payload (desktop to handheld)
//   query reply    magic, two length bytes, a QueryResult code (handheld to desktop)
//   data block     preamble 0D 0A 0C, data length and checksum (16 bits each, high byte first;
//                  the checksum is the sum of the data bytes), the data (desktop to handheld)
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavolin {

inline constexpr uint8_t kSyncPattern[6] = {0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
inline constexpr uint8_t kLinkPreamble[3] = {0x0A, 0x0B, 0x01};
// 0xDAACB000, least significant byte first.
inline constexpr uint8_t kCommandMagic[4] = {0x00, 0xB0, 0xAC, 0xDA};
inline constexpr uint8_t kBlockPreamble[3] = {0x0D, 0x0A, 0x0C};
inline constexpr size_t kLinkFrameSize = sizeof kLinkPreamble + 3;
// Preamble, data length, checksum.
inline constexpr size_t kBlockHeadSize = sizeof kBlockPreamble + 4;
// File contents travel in blocks of at most this many data bytes.
inline constexpr size_t kLargestBlock = 10240;
// The value of a command frame's length field without payload: the field's own two bytes and
// the code byte. A query reply carries it too.
inline constexpr size_t kCommandLengthBase = 3;

enum LinkCommand : uint8_t {
  CmdQueryFile = 0,      // payload: the path, zero-terminated; a query reply follows
  CmdSendFile = 1,       // payload: the remote path, zero-terminated; a transfer follows
  CmdSendFileToDir = 2,  // payload: "dir/name", dir and name, each zero-terminated; a transfer
  CmdEndSession = 3,     // no payload
};

// The code byte of a query reply: present means the file exists; any other code means it
// does not (the handheld sends QueryAbsent).
enum QueryResult : uint8_t {
  QueryAbsent = 0,
  QueryPresent = 4,
};

// A link frame's kind (its fourth byte).
enum LinkFrameKind : uint8_t {
  FrameProbe = 0,    // either side: first ProbeWithCheck, second the check value
  FrameEcho = 1,     // handheld: two characters of its echo of the remote path
  FrameReply = 2,    // either side: first is a LinkReply, second its argument
  FrameReady = 3,    // desktop: ready to send the current block; the size value, high byte first
  FrameAllSent = 4,  // desktop: first AllSentMark, second the last acknowledgement's argument
};

// The first argument of a FrameReply. The same value 2 means "no action" from the handheld and
// "the echo does not match" from the desktop.
enum LinkReply : uint8_t {
  ReplyProbeAnswer = 0,    // answer to a probe; second: the complement of its check value
  ReplySendBlock = 1,      // handheld: send the current block
  ReplyNoAction = 2,       // handheld: nothing to do
  ReplyEchoMismatch = 2,   // desktop: the echo does not match; the transfer is abandoned
  ReplyBlockArrived = 3,   // handheld: the current block arrived
  ReplyAnnounceAgain = 4,  // handheld: announce the current block again
  ReplyComplete = 5,       // handheld: the transfer is complete
  ReplyFailed = 6,         // handheld: it failed the transfer
};

// The first argument of a probe whose second argument is a check value to be complemented.
inline constexpr uint8_t kProbeWithCheck = 1;
// The check value of the desktop's probe, and the answer it expects.
inline constexpr uint8_t kProbeCheck = 0x55;
inline constexpr uint8_t kProbeAnswerCheck = static_cast<uint8_t>(~kProbeCheck);
// The first argument of a FrameAllSent.
inline constexpr uint8_t kAllSentMark = 3;

}  // namespace tavolin
