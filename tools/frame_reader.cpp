/*
 * Pulls frames one at a time and hands each to the visitor as a plain struct; the ComPtr inside
 * the loop holds the frame until the visit is over.
 */
#include "tools/frame_reader.h"

#include "hostkit/com_ptr.h"
#include "hostkit/frame_allocator.h"

HRESULT ForEachFrame(IMediaParser* parser, const std::function<void(const DeliveredFrame&)>& visit) {
  for (;;) {
    hostkit::ComPtr<IHostFrame> frame;
    const HRESULT result = parser->ReadFrame(0, frame.Put());
    if (FAILED(result)) return result;
    // Any success code other than S_OK, such as S_FALSE, means the end.
    if (result != S_OK) return S_OK;
    if (!frame) return E_POINTER;
    const hostkit::HostFrame& host = *hostkit::HostFrame::From(frame.Get());
    DeliveredFrame delivered;
    // An unset track index counts as 0.
    delivered.track = host.TrackIndex().value_or(0);
    delivered.startNs = host.Header().start;
    if (host.Header().flags & FrameFlagStop) delivered.stopNs = host.Header().stop;
    delivered.sync = host.SyncPoint();
    delivered.data = host.Data();
    delivered.size = host.PayloadSize();
    visit(delivered);
  }
}
