/*
 * Serves positioned reads from an open system file through a single read-ahead block, and answers
 * a property query with the file's time. ReadAt picks the path: large requests go directly to
 * ReadFile, small ones are copied out of the block, which ReadFile refills when the range is not
 * inside it. The block, its start and its length change together under one lock. ToFileTime is a
 * separate conversion that clamps at both ends of its range.
 */
#include "hostkit/file_byte_source.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "hostkit/ref_counted.h"
#include "hostkit/system_file.h"
#include "platform/wide_text.h"

namespace hostkit {
namespace {

class FileByteSource final : public IByteSource, public IPropertyBag, public RefCounted {
 public:
  FileByteSource(SystemFile* file, uint64_t fileTime) : file_(file), fileTime_(fileTime) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    IUnknown* found = nullptr;
    // Both bases derive from IUnknown, so one must be chosen; answering IUnknown through the
    // IByteSource side gives callers the same identity pointer each time.
    if (iid == IID_IUnknown || iid == IID_IByteSource) found = static_cast<IByteSource*>(this);
    if (iid == IID_IPropertyBag) found = static_cast<IPropertyBag*>(this);
    return AnswerInterface(found, object);
  }
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }

  HRESULT ReadAt(uint64_t position, void* buffer, uint32_t* length) override {
    if (!length) return E_POINTER;
    if (!buffer) return *length == 0 ? S_OK : E_POINTER;
    const uint32_t wanted = *length;
    std::lock_guard<std::mutex> hold(lock_);
    // Large reads go straight to the caller; small ones are served from a
    // read-ahead block, so that a run of small samples costs one system call
    // per block instead of one per sample.
    if (wanted >= kBlock / 2) return ReadFile(position, static_cast<char*>(buffer), wanted, length);
    // With a full block starting at 1000, 100 bytes at 66000 end at offset 65100 and are served
    // from it; at 66500 they would end at 65600, past 65536, so the block is refilled from 66500.
    if (position < blockStart_ || position - blockStart_ + wanted > blockLength_) {
      if (!block_) block_.reset(new (std::nothrow) char[kBlock]);
      if (!block_) return ReadFile(position, static_cast<char*>(buffer), wanted, length);
      uint32_t got = 0;
      const HRESULT hr = ReadFile(position, block_.get(), kBlock, &got);
      blockStart_ = position;
      // A failed fill leaves length 0, so that later reads cannot take stale bytes. The direct
      // read that follows may still succeed when the failure lies beyond the bytes wanted.
      blockLength_ = SUCCEEDED(hr) ? got : 0;
      if (FAILED(hr)) return ReadFile(position, static_cast<char*>(buffer), wanted, length);
    }
    const uint64_t offset = position - blockStart_;
    // Near the end of the file the block is short: with 40 bytes in it, a request for 100 delivers
    // 40 and succeeds.
    const uint32_t available = offset < blockLength_ ? static_cast<uint32_t>(blockLength_ - offset) : 0;
    *length = wanted < available ? wanted : available;
    std::memcpy(buffer, block_.get() + offset, *length);
    return S_OK;
  }

  HRESULT ReadFile(uint64_t position, char* buffer, uint32_t wanted, uint32_t* length) {
    uint32_t done = 0;
    // One system read may return less than asked, hence the loop. The second condition keeps
    // position + done from wrapping around to the start of the file.
    while (done < wanted && position <= std::numeric_limits<uint64_t>::max() - done) {
      const int64_t got = ReadSystemFile(file_, position + done, buffer + done, wanted - done);
      if (got < 0) {
        *length = done;
        return E_FAIL;
      }
      if (got == 0) break;  // end of the file: a short read
      done += static_cast<uint32_t>(got);
    }
    *length = done;
    return S_OK;
  }

  HRESULT Read(LPCWSTR name, VARIANT* value, IErrorLog*) override {
    if (!name || !value) return E_POINTER;
    if (std::u16string_view(AsUtf16(name)) != u"FileTime") return E_INVALIDARG;
    // An empty variant takes the type set below; one already marked with a different type is
    // refused, not converted.
    if (value->vt != VT_EMPTY && value->vt != VT_UI8) return E_FAIL;
    value->vt = VT_UI8;
    value->ullVal = fileTime_;
    return S_OK;
  }

  HRESULT Write(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  ~FileByteSource() override { CloseSystemFile(file_); }

  static constexpr uint32_t kBlock = 65536;
  SystemFile* file_;
  uint64_t fileTime_;
  std::mutex lock_;
  std::unique_ptr<char[]> block_;
  uint64_t blockStart_ = 0;
  uint64_t blockLength_ = 0;
};

}  // namespace

uint64_t ToFileTime(int64_t seconds, long nanoseconds) {
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  constexpr uint64_t kUnitsPerSecond = 10000000;
  if (seconds < -kSecondsFrom1601To1970) return 0;
  // Added as unsigned: a time near the largest would overflow a signed sum.
  const uint64_t since1601 = seconds >= 0 ? static_cast<uint64_t>(seconds) + kSecondsFrom1601To1970
                                          : static_cast<uint64_t>(seconds + kSecondsFrom1601To1970);
  // Reserving one second's units before dividing leaves room for the nanosecond part added below,
  // so neither the product nor the sum can overflow.
  if (since1601 > (std::numeric_limits<uint64_t>::max() - kUnitsPerSecond) / kUnitsPerSecond)
    return std::numeric_limits<uint64_t>::max();
  // Time 0 gives 116444736000000000; a remainder under 100 ns is cut off, so 250 ns adds 2 units.
  return since1601 * kUnitsPerSecond + static_cast<uint64_t>(nanoseconds) / 100;
}

ComPtr<IByteSource> OpenFileByteSource(const std::string& path, std::string* error) {
  uint64_t fileTime = 0;
  SystemFile* file = OpenSystemFile(path, &fileTime, error);
  if (!file) return {};
  return ComPtr<IByteSource>::Adopt(new FileByteSource(file, fileTime));
}

}  // namespace hostkit
