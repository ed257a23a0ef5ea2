// A fixed-size byte block of a socket's send queue.
#pragma once

#include <vector>

class TBuffer {
 public:
  explicit TBuffer(int size) : data_(size) {}
  // Appends as much as fits; returns the count taken.
  int Write(const char* data, int len);
  // The unsent bytes.
  const char* Peek(int& len) const;
  // Drops n bytes from the front; an emptied block starts over at offset 0.
  void Remove(int n);
  bool IsEmpty() const { return rd_ == wr_; }

 private:
  std::vector<char> data_;
  int rd_ = 0;
  int wr_ = 0;
};
