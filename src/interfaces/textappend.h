#pragma once
// A text file that a run writes line by line: opened once, each text written
// through at once in code page 1252 (nothing waits in a buffer, so what the
// file holds is always what the run has done), closed at the end of its scope.
#include "platform/desktop/window.h"

#include <QString>

namespace qv::interfaces {

class TextAppend {
public:
  TextAppend() = default;
  ~TextAppend();
  TextAppend(const TextAppend&) = delete;
  TextAppend& operator=(const TextAppend&) = delete;

  // Creates the file empty (create) or opens it to append, never through a
  // link planted at its name; false after the system's error box.
  bool open(desktop::Window* owner, const QString& path, bool create);
  // False after the box when not all of the text reached the file.
  bool append(const QString& text);
  // The same for a text already turned into the file's bytes (bytes()).
  bool append(const QByteArray& bytes);
  static QByteArray bytes(const QString& text);
  bool isOpen() const { return fd_ >= 0; }
  void close();

private:
  desktop::Window* owner_ = nullptr;
  int fd_ = -1;
};

} // namespace qv::interfaces
