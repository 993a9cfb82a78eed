/*
 * Exercises the host's pooled frames as the parser uses them: take a frame from the allocator, set
 * its header, sync point and track index, write the payload, release it. Allocate and Fill perform
 * those steps, and HostFrame::From gives access to what the frame recorded. The tests cover reuse
 * of a released frame, the count of live frames, lifetime between frame and allocator, forced
 * failures and use from several threads.
 */
#include "hostkit/frame_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using hostkit::ComPtr;
using hostkit::FrameAllocator;
using hostkit::HostFrame;

ComPtr<IHostFrame> Allocate(FrameAllocator* allocator, uint32_t size, uintptr_t context = 0) {
  ComPtr<IHostFrame> frame;
  // Put hands over the new reference, so dropping the returned pointer releases the frame.
  EXPECT_EQ(allocator->Allocate(context, size, frame.Put()), S_OK);
  return frame;
}

// What the parser does with a frame: header, sync point, track index, payload.
void Fill(IHostFrame* frame, uint32_t size, uint8_t value) {
  FrameHeader header{};
  header.headerLength = sizeof header;
  header.payloadSize = size;
  header.start = 1234;
  // A failing ASSERT leaves only Fill; the calling test goes on.
  ASSERT_EQ(frame->SetHeader(sizeof header, &header), S_OK);
  ASSERT_EQ(frame->SetSyncPoint(1), S_OK);
  ASSERT_EQ(frame->SetTrackIndex(3), S_OK);
  void* data = nullptr;
  ASSERT_EQ(frame->GetData(&data), S_OK);
  std::memset(data, value, size);
}

TEST(HostKitFrames, AFrameKeepsWhatTheParserSetOnIt) {
  const ComPtr<FrameAllocator> allocator = FrameAllocator::Create();
  const ComPtr<IHostFrame> frame = Allocate(allocator.Get(), 16, 0xC0FFEE);
  Fill(frame.Get(), 16, 0xAB);
  // A plain reference into the frame, valid only while the ComPtr holds it.
  const HostFrame& made = *HostFrame::From(frame.Get());
  EXPECT_EQ(made.Context(), uintptr_t{0xC0FFEE});
  EXPECT_EQ(made.AllocatedSize(), 16u);
  EXPECT_EQ(made.PayloadSize(), 16u);
  EXPECT_EQ(made.HeaderCalls(), 1u);
  EXPECT_EQ(made.HeaderLength(), sizeof(FrameHeader));
  EXPECT_EQ(made.Header().start, 1234);
  EXPECT_TRUE(made.SyncPoint());
  EXPECT_EQ(made.SyncPointCalls(), 1u);
  EXPECT_EQ(made.TrackIndex(), 3u);
  EXPECT_EQ(made.Data()[0], 0xAB);
  EXPECT_EQ(made.Data()[15], 0xAB);
  // The reserved slot does nothing but refuse and be counted.
  EXPECT_EQ(frame->Reserved4(), E_NOTIMPL);
  EXPECT_EQ(made.ReservedSlotCalls(), 1u);
}

TEST(HostKitFrames, AReleasedFrameComesBackAsNewWithItsMemory) {
  const ComPtr<FrameAllocator> allocator = FrameAllocator::Create();
  ComPtr<IHostFrame> frame = Allocate(allocator.Get(), 64);
  Fill(frame.Get(), 64, 1);
  // These raw pointers are kept for comparing identity after the release, not for access.
  IHostFrame* const first = frame.Get();
  const uint8_t* const memory = HostFrame::From(first)->Data();
  frame.Reset();
  EXPECT_EQ(allocator->LiveFrames(), 0);

  frame = Allocate(allocator.Get(), 32, 7);
  ASSERT_EQ(frame.Get(), first);
  const HostFrame& again = *HostFrame::From(frame.Get());
  EXPECT_EQ(again.Data(), memory);  // smaller: the same memory
  EXPECT_EQ(again.AllocatedSize(), 32u);
  EXPECT_EQ(again.Context(), uintptr_t{7});
  // A reused frame must not show the previous user's header, sync point or track index, or stale
  // values would pass for new ones.
  EXPECT_FALSE(again.HeaderSet());
  EXPECT_EQ(again.Header().payloadSize, 0u);
  EXPECT_FALSE(again.SyncPoint());
  EXPECT_EQ(again.SyncPointCalls(), 0u);
  EXPECT_FALSE(again.TrackIndex());
  frame.Reset();

  // Larger than the memory it had: the frame gets room for all of it.
  frame = Allocate(allocator.Get(), 1 << 20);
  // Writes all 1,048,576 bytes, so memory kept from the earlier 64-byte use would be overrun and
  // show under the sanitizers.
  Fill(frame.Get(), 1 << 20, 2);
  EXPECT_EQ(HostFrame::From(frame.Get())->Data()[(1 << 20) - 1], 2);
}

TEST(HostKitFrames, LiveFramesCountsEveryReferenceUntilTheLast) {
  const ComPtr<FrameAllocator> allocator = FrameAllocator::Create();
  ComPtr<IHostFrame> a = Allocate(allocator.Get(), 8);
  ComPtr<IHostFrame> b = Allocate(allocator.Get(), 8);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(allocator->LiveFrames(), 2);
  // Three references to two frames: the count is of frames, so releasing a leaves it at 2 and only
  // releasing alsoA lowers it.
  ComPtr<IHostFrame> alsoA = a;  // a second reference
  a.Reset();
  EXPECT_EQ(allocator->LiveFrames(), 2);
  alsoA.Reset();
  EXPECT_EQ(allocator->LiveFrames(), 1);
  b.Reset();
  EXPECT_EQ(allocator->LiveFrames(), 0);
  EXPECT_EQ(allocator->RefCount(), 1u);  // frames out held it, none now
}

TEST(HostKitFrames, AFrameOutlivesItsAllocatorsLastReference) {
  ComPtr<FrameAllocator> allocator = FrameAllocator::Create();
  ComPtr<IHostFrame> frame = Allocate(allocator.Get(), 100);
  // Drops the test's own reference while a frame is still out.
  allocator.Reset();
  Fill(frame.Get(), 100, 9);  // still usable: the frame holds its allocator
  EXPECT_EQ(HostFrame::From(frame.Get())->Data()[99], 9);
  frame.Reset();  // the allocator goes with it (a leak or a double free shows under the sanitizers)
}

TEST(HostKitFrames, RequestsAboveTheSizeLimitFailAsOutOfMemory) {
  const ComPtr<FrameAllocator> allocator = FrameAllocator::Create();
  allocator->SetSizeLimit(1000);
  // A non-null start value shows that the failing call clears the out parameter.
  IHostFrame* frame = reinterpret_cast<IHostFrame*>(1);
  EXPECT_EQ(allocator->Allocate(0, 1001, &frame), E_OUTOFMEMORY);
  EXPECT_EQ(frame, nullptr);
  // The limit is inclusive: 1000 passes, 1001 fails. The temporary pointer releases its frame at
  // the end of the statement, so the live count below is 0.
  EXPECT_TRUE(Allocate(allocator.Get(), 1000));
  EXPECT_EQ(allocator->Allocate(0, 8, nullptr), E_POINTER);
  EXPECT_EQ(allocator->LiveFrames(), 0);
}

TEST(HostKitFrames, AFailingGetDataHandsOutNoMemory) {
  const ComPtr<FrameAllocator> allocator = FrameAllocator::Create();
  allocator->FailGetData(E_OUTOFMEMORY);
  const ComPtr<IHostFrame> frame = Allocate(allocator.Get(), 8);
  // Starts non-null so that the check below proves GetData cleared it.
  void* data = reinterpret_cast<void*>(1);
  EXPECT_EQ(frame->GetData(&data), E_OUTOFMEMORY);
  EXPECT_EQ(data, nullptr);
}

TEST(HostKitFrames, FramesTakenAndGivenBackOnOtherThreadsAreRecycled) {
  const ComPtr<FrameAllocator> allocator = FrameAllocator::Create();
  auto play = [&](uint8_t value) {
    for (int i = 0; i < 2000; ++i) {
      // Sizes run from 1 to 300, so recycled frames are both shrunk and grown, and index i % 300
      // is the last byte of the payload.
      ComPtr<IHostFrame> frame = Allocate(allocator.Get(), 1 + i % 300);
      Fill(frame.Get(), 1 + i % 300, value);
      ASSERT_EQ(HostFrame::From(frame.Get())->Data()[i % 300], value);  // nobody else writes this frame
    }
  };
  // Three threads share one allocator for 6000 rounds. Distinct fill values reveal a frame handed
  // to two of them at once.
  std::thread one(play, 1), two(play, 2);
  play(3);
  one.join();
  two.join();
  // Made on this thread, released on another.
  ComPtr<IHostFrame> handed = Allocate(allocator.Get(), 8);
  // Joining first makes the release complete before the live count is read.
  std::thread([&] { handed.Reset(); }).join();
  EXPECT_EQ(allocator->LiveFrames(), 0);
}

}  // namespace
