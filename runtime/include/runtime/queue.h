// An in-memory queue: an ordered list of records read and written through one record buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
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

  Queue() = default;
  Queue(const Queue&) = default;
  Queue(Queue&&) noexcept = default;
  // An assigned queue counts as changed, whatever count it had or is given.
  Queue& operator=(const Queue& other) {
    if (this != &other) Assign(other.rows_, other.buffer_, other.pointer_, other.error_, other.version_);
    return *this;
  }
  Queue& operator=(Queue&& other) noexcept {
    if (this != &other) Assign(std::move(other.rows_), other.buffer_, other.pointer_, other.error_, other.version_);
    return *this;
  }

  // Removes every row; the buffer keeps its value.
  void Free() noexcept {
    rows_.clear();
    ++version_;
    pointer_ = 0;
    error_ = QueueError::None;
  }

  // Appends a copy of the buffer; the new row becomes the row last read.
  void Add() {
    rows_.push_back(buffer_);
    ++version_;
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
    ++version_;
    error_ = QueueError::None;
    return true;
  }

  // Changes row `position` in place, without going through the buffer: the buffer and the row
  // last read stay as they were. A missing row sets NoRecord.
  template <class Change>
  bool Update(long position, Change&& change) {
    if (position < 1 || position > Records()) return Fail();
    change(rows_[static_cast<std::size_t>(position - 1)]);
    ++version_;
    error_ = QueueError::None;
    return true;
  }

  long Records() const noexcept { return static_cast<long>(rows_.size()); }
  // Position of the row last read or added; 0 when there is none.
  long Pointer() const noexcept { return pointer_; }
  QueueError Error() const noexcept { return error_; }
  // Modification count: grows with every change to the rows (Free, Add, Put, Update, assignment), never
  // with reads or with the buffer alone. Lists that show the queue keep their rows while it stands.
  std::uint64_t Version() const noexcept { return version_; }

  // Read-only view of a row, for lists that show the queue; `position` must exist.
  const Record& At(long position) const { return rows_.at(static_cast<std::size_t>(position - 1)); }

 private:
  template <class Rows>
  void Assign(Rows&& rows, const Record& buffer, long pointer, QueueError error, std::uint64_t version) {
    rows_ = std::forward<Rows>(rows);
    buffer_ = buffer;
    pointer_ = pointer;
    error_ = error;
    version_ = (version_ > version ? version_ : version) + 1;
  }

  bool Fail() noexcept {
    error_ = QueueError::NoRecord;
    return false;
  }

  std::vector<Record> rows_;
  Record buffer_{};
  long pointer_ = 0;
  QueueError error_ = QueueError::None;
  std::uint64_t version_ = 0;
};

}  // namespace rt
