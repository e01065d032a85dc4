/*
 * Takes one file off a channel and hands it to a ReceiveHandler. A loop reads a frame, passes it
 * to the method for its type and goes on until that method returns a result. The offer must come
 * first, since data and end frames are dropped until it is accepted. Chunks are then taken
 * strictly in index order, with a running byte count and CRC that the end frame is checked
 * against. Once Begin has succeeded, either Commit succeeds or Discard runs before the result is
 * returned.
 */
#include "platform/ferry/ferry_receiver.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tavolin::ferry {

const char* ReceiveResultName(ReceiveResult result) {
  switch (result) {
    case ReceiveResult::Stored:
      return "stored";
    case ReceiveResult::Refused:
      return "refused";
    case ReceiveResult::Failed:
      return "failed";
    case ReceiveResult::Aborted:
      return "aborted by the sender";
    case ReceiveResult::TimedOut:
      return "sender silent";
    case ReceiveResult::Closed:
      return "line hung up";
    case ReceiveResult::Stopped:
      return "stopped";
  }
  return "unknown";
}

namespace {

// Callers check that four bytes are there. In hex, 10 27 00 00 gives 0x2710, which is 10000.
uint32_t GetLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

class Receiver {
 public:
  Receiver(Channel& channel, ReceiveHandler& handler, const ReceiverOptions& options)
      : channel_(channel), handler_(handler), options_(options) {}

  ReceiveResult Run() {
    for (;;) {
      Frame frame;
      bool stopped = false;
      auto onHeader = [&](const Frame& head, size_t length) {
        if (accepted_ && head.type == FrameType::Data && head.sequence == next_ &&
            !handler_.OnChunkHeader(head.sequence, length))
          stopped = true;
      };
      // Each pass gets a fresh idleTimeout, so the limit applies to one frame, not to the whole
      // transfer.
      ReadStatus s = ReadFrame(channel_, Clock::now() + options_.idleTimeout, frame, onHeader);
      // The callback returns nothing to ReadFrame, so it leaves a flag. The flag is checked before
      // the read status: a stop wins even when the payload then times out or proves bad.
      if (stopped) return End(ReceiveResult::Stopped);
      if (s == ReadStatus::Timeout) return End(ReceiveResult::TimedOut);
      if (s == ReadStatus::Closed) return End(ReceiveResult::Closed);
      if (s == ReadStatus::Bad) {
        // Ask for the chunk again at once rather than let the sender wait out its timeout.
        if (accepted_ && !Send(FrameType::Nak, next_)) return End(ReceiveResult::Closed);
        continue;
      }
      if (options_.trace) options_.trace(false, frame);
      std::optional<ReceiveResult> done = Handle(frame);
      if (done) return *done;
    }
  }

 private:
  std::optional<ReceiveResult> Handle(const Frame& f) {
    switch (f.type) {
      case FrameType::Offer:
        return OnOffer(f);
      case FrameType::Data:
        return OnData(f);
      case FrameType::End:
        return OnEnd(f);
      case FrameType::Abort:
        return End(ReceiveResult::Aborted);
      default:
        return std::nullopt;  // the receiver's own frame types: not ours to answer
    }
  }

  std::optional<ReceiveResult> OnOffer(const Frame& f) {
    if (accepted_) {
      // The sender missed our accept; once chunks have come it cannot be asking again.
      if (next_ == 0 && !Send(FrameType::Accept, 0)) return End(ReceiveResult::Closed);
      return std::nullopt;
    }
    // A malformed offer gets no answer; the loop waits for another.
    if (f.payload.size() != 6) return std::nullopt;
    size_ = GetLe32(f.payload.data());
    chunk_ = uint32_t{f.payload[4]} | uint32_t{f.payload[5]} << 8;
    if (!handler_.OnOffer(size_)) return ReceiveResult::Stopped;
    // The chunk size is checked first, so Begin is not called for chunks that would not fit a
    // frame. Nothing has begun on this path, hence no Discard.
    if (chunk_ == 0 || chunk_ > kMaxPayload || !handler_.Begin(size_)) {
      Status(StatusRefused);
      return ReceiveResult::Refused;
    }
    begun_ = true;
    accepted_ = true;
    if (!Send(FrameType::Accept, 0)) return End(ReceiveResult::Closed);
    return std::nullopt;
  }

  std::optional<ReceiveResult> OnData(const Frame& f) {
    if (!accepted_) return std::nullopt;
    if (f.sequence < next_) {
      // A repeat of a chunk already stored: our acknowledgement was lost.
      if (!Send(FrameType::Ack, f.sequence)) return End(ReceiveResult::Closed);
      return std::nullopt;
    }
    // With 10000 bytes in chunks of 4096, chunk 2 starts at 8192 and must hold 1808 bytes; chunk 3
    // would start past the end, so 0 is expected and it is not stored. The 64 bits matter for the
    // largest files: after 1048576 chunks of 4096 the offset is 2^32, which 32 bits would wrap to
    // 0.
    const uint64_t offset = uint64_t{next_} * chunk_;
    const uint64_t expected = offset >= size_ ? 0 : std::min<uint64_t>(chunk_, size_ - offset);
    if (f.sequence > next_ || expected == 0 || f.payload.size() != expected ||
        handler_.ForceNak(f.sequence)) {
      if (!Send(FrameType::Nak, next_)) return End(ReceiveResult::Closed);
      return std::nullopt;
    }
    if (!handler_.Write(f.payload.data(), f.payload.size())) {
      Status(StatusWriteFailed);
      return End(ReceiveResult::Failed);
    }
    // Counted only after a successful write and before the acknowledgement, so a chunk repeated
    // because its acknowledgement was lost is answered above without being written twice.
    received_ += static_cast<uint32_t>(f.payload.size());
    crc_ = Crc32(f.payload.data(), f.payload.size(), crc_);
    ++next_;
    if (!Send(FrameType::Ack, f.sequence)) return End(ReceiveResult::Closed);
    return std::nullopt;
  }

  std::optional<ReceiveResult> OnEnd(const Frame& f) {
    if (!accepted_) return std::nullopt;
    if (received_ != size_ || f.payload.size() != 4 || GetLe32(f.payload.data()) != crc_) {
      Status(StatusCheckFailed);
      return End(ReceiveResult::Failed);
    }
    if (!handler_.BeforeStatus()) return End(ReceiveResult::Stopped);
    if (!handler_.Commit()) {
      Status(StatusWriteFailed);
      return End(ReceiveResult::Failed);
    }
    begun_ = false;
    Status(StatusStored);
    return ReceiveResult::Stored;
  }

  // Discards only while begun_ is set, which includes the case of a failed Commit, and clears it
  // so that Discard runs once at most.
  ReceiveResult End(ReceiveResult result) {
    if (begun_) handler_.Discard();
    begun_ = false;
    return result;
  }

  void Status(uint8_t code) { Send(FrameType::Status, 0, &code, 1); }

  bool Send(FrameType type, uint32_t sequence, const uint8_t* payload = nullptr, size_t size = 0) {
    std::vector<uint8_t> bytes = EncodeFrame(type, sequence, payload, size);
    if (options_.trace)
      options_.trace(true, Frame{type, sequence, std::vector<uint8_t>(payload, payload + size)});
    // A write that times out also gives false, and callers that check it report Closed.
    return channel_.WriteAll(bytes.data(), bytes.size(), Clock::now() + options_.idleTimeout) ==
           IoStatus::Ok;
  }

  Channel& channel_;
  ReceiveHandler& handler_;
  const ReceiverOptions& options_;
  bool accepted_ = false;
  bool begun_ = false;  // Begin succeeded and neither Commit nor Discard has run
  uint32_t size_ = 0;
  uint32_t chunk_ = 0;
  // Index of the chunk awaited, and so the number stored so far.
  uint32_t next_ = 0;
  uint32_t received_ = 0;
  uint32_t crc_ = 0;
};

}  // namespace

ReceiveResult ReceiveFile(Channel& channel, ReceiveHandler& handler,
                          const ReceiverOptions& options) {
  return Receiver(channel, handler, options).Run();
}

}  // namespace tavolin::ferry
