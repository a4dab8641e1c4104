#pragma once
// A second, different class under a name the tree defines already: the check
// of one definition per class name must find it.
#include <QtGlobal>

namespace qv::xbase::detail {

struct FileStamp {
  qint64 size = 0, sec = 0, nsec = 0;
  bool operator==(const FileStamp&) const = default;
};

} // namespace qv::xbase::detail
