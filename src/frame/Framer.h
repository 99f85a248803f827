// The framer: one pass over each chunk read from a receiver, splitting the
// byte stream into NMEA lines, binary frames (UBX, RTCM 3, SiRF binary; see
// Frames.h) and noise. It owns the frame being checked; the NMEA line is
// assembled in the line state its owner lends it (the record's), exactly
// as the record's line assembly always did: from '$' to line feed, the
// character before the line feed dropped, a line overflowing the buffer
// dropped, a new '$' starting over. A line that lies whole in one chunk
// (and fits the buffer) is handed over where it lies, without a copy; only
// a line cut by the chunk's end is gathered in the line buffer.
//
// A binary frame is recognised only outside a line (a sync byte inside a
// line is line data). A frame is held until its checksum is known; a frame
// that fails is noise for its first byte only, and the bytes after that
// byte are read again, so the good frame or line that follows is kept. The
// result does not depend on how the stream is cut into chunks. Fixed
// storage; nothing is allocated.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/Frames.h"

namespace frame {

// The line being assembled, owned by the caller.
struct LineState {
  uint8_t& active;       // 1 between '$' and line feed
  uint16_t& length;      // bytes stored
  char* buffer;          // zero beyond the bytes stored
  std::size_t capacity;  // one byte beyond it drops the line
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // A completed line: every byte received from '$' (NULs included), the
  // character before the line feed dropped. It lies in the chunk being fed
  // or in the line buffer; nothing past its length may be read (there is no
  // NUL after it). During the call the line state says active, with length
  // bytes; it is reset after the call returns. A '$' directly followed by a
  // line feed gives length 0.
  virtual void Line(const char* line, std::size_t length) = 0;
  // After Line, the line state reset for the next line.
  virtual void LineDone() {}
  virtual void Binary(const BinaryFrame&) {}
  // Bytes that are neither a line nor a frame: outside any line, the first
  // byte of a frame that failed its checks, every byte of a line dropped as
  // too long (as far as the byte that overflowed).
  virtual void Noise(std::size_t /*count*/) {}
  virtual void LineTooLong() {}
  // A line cut off by a new '$' before its line feed (length bytes dropped).
  virtual void LineCut(std::size_t /*length*/) {}
};

class Framer {
 public:
  explicit Framer(LineState line) : line_(line) {}
  Framer(const Framer&) = delete;
  Framer& operator=(const Framer&) = delete;

  void Feed(const uint8_t* bytes, std::size_t n, FrameSink& sink);
  // The end of the input: a frame still incomplete is no frame; the bytes
  // it held go through as any others.
  void Finish(FrameSink& sink);
  // Forgets a frame in progress (the line state is its owner's).
  void Reset() { candidate_ = nullptr, start_ = length_ = read_ = end_ = 0; }

  // Bytes held for a frame not yet complete.
  std::size_t Pending() const { return candidate_ ? length_ : 0; }

 private:
  // Lines and noise from bytes[0, n) until a byte that may start a frame
  // outside a line; returns the bytes consumed (the sync byte not included).
  std::size_t Scan(const uint8_t* bytes, std::size_t n, FrameSink& sink);
  void StartLine();
  // The line starting with the '$' at bytes[at], handed over in place when
  // its line feed lies before n and it fits the buffer: returns the bytes
  // consumed up to the line feed included, or 0.
  std::size_t LineInPlace(const uint8_t* bytes, std::size_t at, std::size_t n, FrameSink& sink);
  std::size_t StoreRun(const uint8_t* run, std::size_t count, FrameSink& sink);
  void CompleteLine(FrameSink& sink);
  void ClearLine(std::size_t used);
  // Bytes the frame needs before the next decision.
  std::size_t Needed() const;
  void Decide(FrameSink& sink);
  static std::size_t DecideInPlace(const FrameRules& rules, const uint8_t* frame, std::size_t n,
                                   FrameSink& sink);
  // Reads the held bytes waiting to be read again.
  void Drain(FrameSink& sink);

  LineState line_;
  // hold_[start_, start_ + length_): the frame being checked; it is followed
  // by the held bytes still to be read again, up to end_; read_ is where
  // reading resumes when no frame is being checked.
  const FrameRules* candidate_ = nullptr;
  std::size_t total_ = 0;  // the frame's length once its header is known
  std::size_t start_ = 0, length_ = 0, read_ = 0, end_ = 0;
  uint8_t hold_[kMaxFrame];
};

}  // namespace frame
