/*
 * Keeps one fixed block with a read offset and a write offset. Writes append at wr_, sends consume
 * from rd_, and an emptied block rewinds to 0.
 */
#include "net/sendbuffer.h"

#include <algorithm>

int TBuffer::Write(const char* data, int len) {
  int n = std::min(len, int(data_.size()) - wr_);
  if (n <= 0) return 0;
  std::copy(data, data + n, data_.begin() + wr_);
  wr_ += n;
  return n;
}

const char* TBuffer::Peek(int& len) const {
  len = wr_ - rd_;
  return data_.data() + rd_;
}

void TBuffer::Remove(int n) {
  rd_ = std::min(rd_ + std::max(n, 0), wr_);
  if (rd_ == wr_) rd_ = wr_ = 0;
}
