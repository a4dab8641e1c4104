#pragma once
// Detached Ed25519 signatures and SHA-256 digests (OpenSSL's libcrypto).
// A signature file holds the 64 raw signature bytes, as
//   openssl pkeyutl -sign -rawin -inkey key.pem -in FILE -out FILE.sig
// writes them; the public key is a PEM "PUBLIC KEY" block.
#include <QByteArray>

namespace qv::http {

// Whether signature is a valid Ed25519 signature of data under the PEM
// public key. Every malformed input answers false.
bool verifyEd25519(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyPem);

// The SHA-256 digest of data in lower-case hexadecimal (64 characters).
QByteArray sha256Hex(const QByteArray& data);

// Signs data with a PEM private key (tests and tools); empty on failure.
QByteArray signEd25519(const QByteArray& data, const QByteArray& privateKeyPem);

} // namespace qv::http
