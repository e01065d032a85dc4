#include "platform/ferry/ferry_sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/binary_file.h"

namespace tavolin::ferry {
namespace {

// Closes the file on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor twice.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadFully(int fd, uint8_t* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ReadSome(fd, data + got, size - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// What a judge makes of a reply. Ignore keeps waiting under the same deadline, Resend repeats the
// frame and restarts the wait, and Fail needs the judge to have set its failure code, because that
// starts as FerryOk.
enum class Verdict { Ignore, Done, Resend, Fail };

class Sender {
 public:
  Sender(Channel& channel, const SenderOptions& options) : channel_(channel), options_(options) {}

  // Sends `frame` and reads answers until `judge` settles it. Answers `judge` ignores do not
  // extend the wait, so a babbling peer cannot keep the transfer alive.
  template <typename Judge>
  int32_t Exchange(FrameType type, uint32_t sequence, const std::vector<uint8_t>& payload,
                   Judge judge) {
    std::vector<uint8_t> bytes = EncodeFrame(type, sequence, payload.data(), payload.size());
    auto wait =
        options_.replyTimeout + std::chrono::duration_cast<std::chrono::milliseconds>(
                                    2 * options_.byteTime * static_cast<int64_t>(bytes.size()));
    int timeouts = 0;
    int resends = 0;
    // A wait that the cancel flag ended looks like a closed line; the flag tells them apart.
    auto failed = [this] { return Cancelled() ? FerryCancelled : FerryLinkFailed; };
    if (Cancelled() || !Put(bytes, type, sequence, payload)) return failed();
    auto deadline = Clock::now() + wait;
    for (;;) {
      Frame reply;
      ReadStatus s = ReadFrame(channel_, deadline, reply);
      if (s == ReadStatus::Closed || Cancelled()) return failed();
      if (s == ReadStatus::Bad) continue;  // a garbled answer: wait for the next or time out
      if (s == ReadStatus::Timeout) {
        if (++timeouts >= options_.maxTimeouts) return FerryLinkFailed;
      } else {
        heard_ = true;
        if (options_.trace) options_.trace(false, reply);
        int32_t failure = FerryOk;
        Verdict v = judge(reply, failure);
        if (v == Verdict::Done) return FerryOk;
        if (v == Verdict::Fail) return failure;
        if (v == Verdict::Ignore) continue;
        if (++resends > options_.maxResends) return FerryTooManyResends;
      }
      if (!Put(bytes, type, sequence, payload)) return failed();
      deadline = Clock::now() + wait;
    }
  }

  bool Cancelled() const { return options_.cancel && options_.cancel->load(); }
  // Whether any frame of the protocol came back yet.
  bool Heard() const { return heard_; }

  // Best effort: tells the receiver to drop what it has.
  void Abort() {
    std::vector<uint8_t> bytes = EncodeFrame(FrameType::Abort, 0);
    Put(bytes, FrameType::Abort, 0, {}, std::chrono::milliseconds(500));
  }

 private:
  bool Put(const std::vector<uint8_t>& bytes, FrameType type, uint32_t sequence,
           const std::vector<uint8_t>& payload,
           std::chrono::milliseconds extra = std::chrono::milliseconds(0)) {
    if (options_.trace) options_.trace(true, Frame{type, sequence, payload});
    // A positive `extra` replaces replyTimeout rather than adding to it; Abort uses this to set
    // its own limit.
    auto budget = (extra.count() > 0 ? extra : options_.replyTimeout) +
                  std::chrono::duration_cast<std::chrono::milliseconds>(
                      options_.byteTime * static_cast<int64_t>(bytes.size()));
    return channel_.WriteAll(bytes.data(), bytes.size(), Clock::now() + budget) == IoStatus::Ok;
  }

  Channel& channel_;
  const SenderOptions& options_;
  bool heard_ = false;
};

}  // namespace

const char* FerryResultName(int32_t result) {
  switch (result) {
    case FerryOk:
      return "ok";
    case FerryNoLine:
      return "no open line";
    case FerryNoLocalFile:
      return "local file unreadable";
    case FerryLinkFailed:
      return "link failed";
    case FerryRefused:
      return "refused by the receiver";
    case FerryReceiverFailed:
      return "failed by the receiver";
    case FerryTooManyResends:
      return "too many repeat requests";
    case FerryCancelled:
      return "cancelled";
    case FerryNoAnswer:
      return "no answer of the transfer protocol";
    default:
      return "unknown";
  }
}

int32_t SendFile(Channel& channel, const std::string& localPath, const SenderOptions& options,
                 const ProgressFn& progress) {
  Sender sender(channel, options);
  FileDescriptor file(open(localPath.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > 0xFFFFFFFFll) {
    sender.Abort();  // the receiver is already waiting for an offer after the command frame
    return FerryNoLocalFile;
  }
  const uint32_t size = static_cast<uint32_t>(st.st_size);
  const uint32_t chunk =
      options.chunkSize == 0 || options.chunkSize > kMaxPayload ? kChunkSize : options.chunkSize;

  std::vector<uint8_t> offer = {static_cast<uint8_t>(size),       static_cast<uint8_t>(size >> 8),
                                static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24),
                                static_cast<uint8_t>(chunk),      static_cast<uint8_t>(chunk >> 8)};
  int32_t r = sender.Exchange(FrameType::Offer, 0, offer, [](const Frame& f, int32_t& failure) {
    if (f.type == FrameType::Accept) return Verdict::Done;
    if (f.type == FrameType::Status) {
      failure = FerryRefused;
      return Verdict::Fail;
    }
    return Verdict::Ignore;
  });
  if (r != FerryOk) {
    if (r != FerryRefused) sender.Abort();
    return r == FerryLinkFailed && !sender.Heard() ? FerryNoAnswer : r;
  }
  if (progress) progress(size, 0);

  uint32_t done = 0;
  uint32_t crc = 0;
  std::vector<uint8_t> data;
  for (uint32_t index = 0; done < size; ++index) {
    data.resize(std::min(chunk, size - done));
    if (!ReadFully(file.get(), data.data(), data.size())) {
      sender.Abort();  // the file shrank under us
      return FerryNoLocalFile;
    }
    r = sender.Exchange(FrameType::Data, index, data, [index](const Frame& f, int32_t& failure) {
      if (f.type == FrameType::Ack && f.sequence == index) return Verdict::Done;
      if (f.type == FrameType::Nak && f.sequence == index) return Verdict::Resend;
      if (f.type == FrameType::Status) {
        failure = FerryReceiverFailed;
        return Verdict::Fail;
      }
      return Verdict::Ignore;  // a late answer to an earlier chunk
    });
    if (r != FerryOk) {
      if (r != FerryReceiverFailed) sender.Abort();
      return r;
    }
    crc = Crc32(data.data(), data.size(), crc);
    done += static_cast<uint32_t>(data.size());
    if (progress) progress(size, done);
  }

  const uint32_t chunks = size == 0 ? 0 : (size - 1) / chunk + 1;
  std::vector<uint8_t> end = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                              static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
  r = sender.Exchange(FrameType::End, chunks, end, [](const Frame& f, int32_t& failure) {
    if (f.type != FrameType::Status) return Verdict::Ignore;
    if (!f.payload.empty() && f.payload[0] == StatusStored) return Verdict::Done;
    failure = FerryReceiverFailed;
    return Verdict::Fail;
  });
  if (r == FerryLinkFailed || r == FerryTooManyResends || r == FerryCancelled) sender.Abort();
  return r;
}

}  // namespace tavolin::ferry
