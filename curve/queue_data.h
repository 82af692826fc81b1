#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

// Fixed-capacity ring queue with one free slot: a queue of capacity n holds at most n - 1
// elements. Holds the curve's samples per channel and the recorder's unsaved samples.
template <typename T>
class QueueData {
  public:
    QueueData() = default;
    QueueData(const QueueData&) = default;
    QueueData(QueueData&&) noexcept = default;
    QueueData& operator=(const QueueData&) = default;
    QueueData& operator=(QueueData&&) noexcept = default;
    virtual ~QueueData() = default;

    // Replaces any storage by n + 1 zeroed elements. Returns n, or -1 when the storage cannot
    // be had (an n that does not fit the int result counts as that too, so that success
    // never reads as a failure code).
    int Init(uint32_t n) {
        Release();
        if (n > static_cast<uint32_t>(INT_MAX)) {
            return -1;
        }
        try {
            storage_.assign(static_cast<std::size_t>(n) + 1, T{});
        } catch (const std::bad_alloc&) {
            return -1;
        } catch (const std::length_error&) {
            return -1;
        }
        capacity_ = n;
        return static_cast<int>(n);
    }

    // Drops the storage: capacity 0, every push is ignored afterwards.
    void Release() {
        std::vector<T>().swap(storage_);
        capacity_ = 0;
        head_ = 0;
        tail_ = 0;
    }

    void Push(const T& v) {
        if (capacity_ == 0 || IsFull()) {
            return;
        }
        storage_[tail_] = v;
        tail_ = (tail_ + 1) % capacity_;
    }

    // Makes room by dropping the oldest elements. A queue of capacity 1 is full and empty at
    // once and can hold nothing: the value is dropped instead of spinning forever.
    int PushDropOldest(const T& v) {
        while (IsFull() && !IsEmpty()) {
            head_ = (head_ + 1) % capacity_;
        }
        Push(v);
        return 0;
    }

    // 0 and the oldest element in out; -1 when empty; -2 when there is no storage.
    int Pop(T& out) {
        if (capacity_ == 0) {
            return -2;
        }
        if (IsEmpty()) {
            return -1;
        }
        out = storage_[head_];
        head_ = (head_ + 1) % capacity_;
        return 0;
    }

    bool IsFull() const { return capacity_ != 0 && (tail_ + 1) % capacity_ == head_; }
    bool IsEmpty() const { return head_ == tail_; }

    void Clear() {
        head_ = 0;
        tail_ = 0;
        for (uint32_t i = 0; i < capacity_; ++i) {
            storage_[i] = T{};
        }
    }

    uint32_t Capacity() const { return capacity_; }
    uint32_t Count() const { return capacity_ == 0 ? 0 : (tail_ + capacity_ - head_) % capacity_; }
    // The ring position k steps after the oldest element (k < Capacity()); for k < Count()
    // that is the k-th oldest element. The queue is not changed.
    const T& At(uint32_t k) const { return storage_[(head_ + k) % capacity_]; }

  private:
    uint32_t capacity_ = 0;
    uint32_t head_ = 0;
    uint32_t tail_ = 0;
    std::vector<T> storage_;
};
