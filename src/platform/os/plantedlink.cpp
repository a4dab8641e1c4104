/*
 * Removes a link through its opened parent folder: fstatat checks the entry and unlinkat removes
 * it by the same folder descriptor and name, with the error code set on every outcome.
 */
#include "platform/os/plantedlink.h"

#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::os {

bool removePlantedLink(const QString& path) {
  QByteArray name;
  UniqueFd dir(openParentFolder(path, &name));
  if (!dir.valid()) return false;
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW describes the link itself, not what it points to.
  if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    takeErrno(path);
    return false;
  }
  if (!S_ISLNK(st.st_mode)) {
    setLastErrorCode(5);
    return false;
  }
  if (::unlinkat(dir.get(), name.constData(), 0) != 0) {
    takeErrno(path);
    return false;
  }
  setLastErrorCode(0);
  return true;
}

} // namespace qv::os
