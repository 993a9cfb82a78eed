// A growable array of records with the memory layout hosts read in place:
// {items, count (u64), capacity (u64), step (u32)}. When full it grows to the
// larger of the needed size and the grown capacity. Stepped growth (the rule
// of arrays that hosts read) adds the configured step or an eighth of the
// count kept between 4 and 1024; its cost is quadratic in the count, so lists
// that only the parser reads double instead (from 4), which keeps every append
// amortised constant. Records are moved into new storage; their addresses stay
// fixed while the array does not grow.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

enum class Growth { Stepped, Doubling };

template <typename T, Growth growth = Growth::Stepped>
class GrowableArray {
 public:
  GrowableArray() = default;
  explicit GrowableArray(uint32_t step) : step_(step) {}
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;
  ~GrowableArray() { Clear(); }

  uint64_t Count() const { return count_; }
  uint64_t Capacity() const { return capacity_; }
  bool Empty() const { return count_ == 0; }
  T& operator[](uint64_t index) { return items_[index]; }
  const T& operator[](uint64_t index) const { return items_[index]; }
  T& Last() { return items_[count_ - 1]; }
  T* begin() { return items_; }
  T* end() { return items_ + count_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }

  // False when storage cannot be obtained; the array is then unchanged.
  bool Append(T item) {
    if (!Reserve(count_ + 1)) return false;
    new (items_ + count_) T(std::move(item));
    ++count_;
    return true;
  }

  void RemoveLast() {
    if (count_ == 0) return;
    --count_;
    items_[count_].~T();
  }

  // Destroys every record from index `from` on for whose index `dropped` is
  // true and closes the gaps in one pass: each kept record moves at most once,
  // whatever the number dropped, and the records before `from` are not looked
  // at (a caller that removes from the end of a long list pays for the end).
  template <typename Predicate>
  void RemoveWhere(uint64_t from, Predicate dropped) {
    uint64_t kept = from < count_ ? from : count_;
    for (uint64_t i = kept; i < count_; ++i) {
      if (dropped(i)) continue;
      if (kept != i) items_[kept] = std::move(items_[i]);
      ++kept;
    }
    while (count_ > kept) RemoveLast();
  }

  // Resizes to `count` default-constructed (value-initialised) records.
  bool Resize(uint64_t count) {
    while (count_ > count) RemoveLast();
    if (!Reserve(count)) return false;
    while (count_ < count) {
      new (items_ + count_) T();
      ++count_;
    }
    return true;
  }

  // Destroys every record and releases the storage, so that an empty array
  // reads as {null, 0, 0} in place.
  void Clear() {
    while (count_) RemoveLast();
    std::free(items_);
    items_ = nullptr;
    capacity_ = 0;
  }

 private:
  uint64_t GrownCapacity() const {
    if (growth == Growth::Doubling) return capacity_ < 4 ? 4 : capacity_ * 2;
    uint64_t step = step_;
    if (step == 0) {
      step = count_ / 8;
      if (step < 4) step = 4;
      if (step > 1024) step = 1024;
    }
    return capacity_ + step;
  }

  bool Reserve(uint64_t needed) {
    if (needed <= capacity_) return true;
    uint64_t capacity = GrownCapacity();
    if (capacity < needed) capacity = needed;
    if (capacity > SIZE_MAX / sizeof(T)) return false;
    T* items = static_cast<T*>(std::malloc(static_cast<size_t>(capacity) * sizeof(T)));
    if (!items) return false;
    for (uint64_t i = 0; i < count_; ++i) {
      new (items + i) T(std::move(items_[i]));
      items_[i].~T();
    }
    std::free(items_);
    items_ = items;
    capacity_ = capacity;
    return true;
  }

  T* items_ = nullptr;
  uint64_t count_ = 0;
  uint64_t capacity_ = 0;
  uint32_t step_ = 0;
};
