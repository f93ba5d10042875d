#pragma once
// Where a save's bytes go, and the error a file stream reports.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quilvane {

// A file stream problem (cannot open, too short, failed write): carries the path and
// the system's reason. The GUI shows it in its standard error box.
class TDSKStreamError : public std::runtime_error {
 public:
  TDSKStreamError(const std::string& ErrorPath, const std::string& ErrorReason)
      : std::runtime_error(ErrorPath + ": " + ErrorReason), FPath(ErrorPath), FReason(ErrorReason) {}
  const std::string& Path() const { return FPath; }
  const std::string& Reason() const { return FReason; }

 private:
  std::string FPath;
  std::string FReason;
};

// Where a save's bytes go; tests inject faults through it.
class TByteSink {
 public:
  virtual ~TByteSink() = default;
  // Throws TDSKStreamError when the bytes cannot be written.
  virtual void Write(const uint8_t* Bytes, size_t Count) = 0;
};

class TVectorSink : public TByteSink {
 public:
  void Write(const uint8_t* Bytes, size_t Count) override { Buffer.insert(Buffer.end(), Bytes, Bytes + Count); }
  std::vector<uint8_t> Buffer;
};

}  // namespace quilvane
