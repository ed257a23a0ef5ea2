// Small helpers of the file-format tests: loading bytes the way the program
// does, building byte strings, and running oracle command templates.
#pragma once

#include <QBuffer>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "pictures/fileformat.h"

namespace rvtest {

inline QBuffer& OpenBuffer(QBuffer& buffer, const QByteArray& bytes) {
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return buffer;
}

// Loads through the registry; the content chooses the reader, the extension
// is only a hint.
inline void LoadBytes(TPixelGraphic& picture, const QByteArray& bytes, const char* extension = "") {
  QBuffer buffer;
  picture.LoadFromStream(OpenBuffer(buffer, bytes), extension);
}

inline QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

// The registered reader or writer of an extension.
template <class List>
auto* Registered(List& list, const char* extension) {
  for (auto& item : list)
    if (item->Extension == extension) return item.get();
  return decltype(list.front().get())(nullptr);
}

// A command template with {in} and {out} filled in.
inline std::string Expand(std::string command, const std::string& in, const std::string& out) {
  for (auto [key, value] : {std::pair{"{in}", in}, std::pair{"{out}", out}})
    for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, strlen(key), value);
  return command;
}

}  // namespace rvtest
