#include "tools/frame_reader.h"

#include "tools/com_ptr.h"
#include "tools/frame_allocator.h"

HRESULT ForEachFrame(IMediaParser* parser, const std::function<void(const DeliveredFrame&)>& visit) {
  for (;;) {
    ComPtr<IHostFrame> frame;
    const HRESULT result = parser->ReadFrame(0, frame.Put());
    if (FAILED(result)) return result;
    if (result != S_OK) return S_OK;
    if (!frame) return E_POINTER;
    const HostFrame& host = HostFrame::From(frame.Get());
    DeliveredFrame delivered;
    delivered.track = host.TrackIndex();
    delivered.startNs = host.Header().start;
    if (host.Header().flags & FrameFlagStop) delivered.stopNs = host.Header().stop;
    delivered.sync = host.SyncPoint();
    delivered.data = host.Data();
    delivered.size = host.PayloadSize();
    visit(delivered);
  }
}
