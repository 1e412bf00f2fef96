// An in-memory queue: an ordered list of records read and written through one record buffer.
#pragma once

#include <cstddef>
#include <vector>

namespace rt {

enum class QueueError {
  None = 0,
  NoRecord = 33,  // the row asked for does not exist
};

template <class Record>
class Queue {
 public:
  // The record buffer: every read copies into it, every write copies out of it.
  Record& Buffer() noexcept { return buffer_; }
  const Record& Buffer() const noexcept { return buffer_; }

  // Removes every row; the buffer keeps its value.
  void Free() noexcept {
    rows_.clear();
    pointer_ = 0;
    error_ = QueueError::None;
  }

  // Appends a copy of the buffer; the new row becomes the row last read.
  void Add() {
    rows_.push_back(buffer_);
    pointer_ = Records();
    error_ = QueueError::None;
  }

  // Copies row `position` (1-based) into the buffer. A missing row sets NoRecord and leaves the
  // buffer and the row last read as they were.
  bool Get(long position) {
    if (position < 1 || position > Records()) return Fail();
    buffer_ = rows_[static_cast<std::size_t>(position - 1)];
    pointer_ = position;
    error_ = QueueError::None;
    return true;
  }

  // Copies the first row whose `key` field equals the buffer's into the buffer.
  template <class Field>
  bool GetByKey(Field Record::*key) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].*key == buffer_.*key) return Get(static_cast<long>(i) + 1);
    }
    return Fail();
  }

  // Writes the buffer back over the row last read (or added).
  bool Put() {
    if (pointer_ < 1 || pointer_ > Records()) return Fail();
    rows_[static_cast<std::size_t>(pointer_ - 1)] = buffer_;
    error_ = QueueError::None;
    return true;
  }

  long Records() const noexcept { return static_cast<long>(rows_.size()); }
  // Position of the row last read or added; 0 when there is none.
  long Pointer() const noexcept { return pointer_; }
  QueueError Error() const noexcept { return error_; }

  // Read-only view of a row, for lists that show the queue; `position` must exist.
  const Record& At(long position) const { return rows_.at(static_cast<std::size_t>(position - 1)); }

 private:
  bool Fail() noexcept {
    error_ = QueueError::NoRecord;
    return false;
  }

  std::vector<Record> rows_;
  Record buffer_{};
  long pointer_ = 0;
  QueueError error_ = QueueError::None;
};

}  // namespace rt
