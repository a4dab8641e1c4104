/*
 * Hashes the given bytes with SHA-256 and returns the digest as lower-case hex.
 */
#include "tables/digest.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

namespace qv::tables {

QByteArray sha256Hex(QByteArrayView bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), size_t(bytes.size()), md, &length, EVP_sha256(), nullptr) == 1)
    return QByteArray(reinterpret_cast<const char*>(md), qsizetype(length)).toHex();
  // Reached only when libcrypto reports failure; Qt computes the same SHA-256 digest.
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace qv::tables
