/*
 * Makes and checks detached Ed25519 signatures and SHA-256 hex digests through OpenSSL's EVP
 * interface. PEM keys are parsed from memory BIOs, and each OpenSSL object is owned by a
 * unique_ptr with its own free function. Every early return therefore releases whatever was made
 * before it. Ed25519 signs the raw message in one pass, so both sign and verify init with a null
 * digest and feed the whole data at once.
 */
#include "platform/http/signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace qv::http {

namespace {

// Deleters for the unique_ptr aliases below; each calls the matching OpenSSL free function.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// The BIO only reads bytes, so it is used just while the caller's QByteArray is alive within the
// same function.
Bio memoryBio(const QByteArray& bytes) {
  return Bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

constexpr qsizetype kSignatureSize = 64;

} // namespace

bool verifyEd25519(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyPem) {
  // Cheap checks before any parsing: a 63-byte or empty signature, or no key text, answers false
  // at once.
  if (signature.size() != kSignatureSize || publicKeyPem.isEmpty()) return false;
  Bio bio = memoryBio(publicKeyPem);
  if (!bio) return false;
  Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // A certificate block is not a PUBLIC KEY block and fails to parse here; a valid key of another
  // type, such as RSA, fails the type check.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return false;
  Ctx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Only 1 counts as valid: 0 (mismatch) and negative results (errors) both answer false.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                          size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                          size_t(data.size())) == 1;
}

QByteArray signEd25519(const QByteArray& data, const QByteArray& privateKeyPem) {
  Bio bio = memoryBio(privateKeyPem);
  if (!bio) return {};
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return {};
  Ctx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
  // Ed25519 signatures are 64 bytes; length goes in as the buffer size and comes back as the bytes
  // written, which the resize then keeps.
  QByteArray out(kSignatureSize, '\0');
  size_t length = size_t(out.size());
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) != 1)
    return {};
  out.resize(qsizetype(length));
  return out;
}

QByteArray sha256Hex(const QByteArray& data) {
  // EVP_MAX_MD_SIZE fits any digest; for SHA-256 length comes back as 32, which toHex turns into
  // 64 lower-case characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

} // namespace qv::http
