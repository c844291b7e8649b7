/*
 * Enciphers and deciphers texts, byte arrays and files with RC4. The key is the first five bytes
 * of the SHA-1 hash of the pass phrase's ANSI bytes followed by 11 salt bytes. One process-wide
 * library context, built on first use, supplies SHA-1, RC4 and random bytes; when RC4 cannot be
 * fetched, a written-out keystream takes its place. CryptData is the common path: encryption draws
 * a fresh salt into m_strSalt for the caller to append, while decryption needs the caller to put
 * the stored salt into m_strSalt first. Failures throw plat::Error.
 */
#include "mailbox_editor/core/clsCrypto.h"

#include "platform/net/AnsiText.h"
#include "platform/runtime/Error.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <utility>

namespace tlx {

namespace {

// The base provider derives 40-bit RC4 keys and salts them with 11 bytes.
constexpr int kKeyBaseLength = 5;
constexpr int kSaltLength = 11;

const QString kDllError = QStringLiteral("DLL error code shown above.");

// RC4 lives in OpenSSL's legacy provider; a library context of our own keeps that provider
// away from the rest of the process (TLS in the network layers uses the default context).
class CipherLibrary {
public:
  // When the legacy provider does not load, m_rc4 stays null and RC4 uses RC4Fallback. The error
  // queue is cleared at the end so that a failed load is not later reported as the code of an
  // unrelated failure.
  CipherLibrary() {
    m_ctx = OSSL_LIB_CTX_new();
    if (m_ctx == nullptr)
      return;
    m_default = OSSL_PROVIDER_load(m_ctx, "default");
    m_legacy = OSSL_PROVIDER_load(m_ctx, "legacy");
    m_sha1 = EVP_MD_fetch(m_ctx, "SHA1", nullptr);
    if (m_legacy != nullptr)
      m_rc4 = EVP_CIPHER_fetch(m_ctx, "RC4", nullptr);
    ERR_clear_error();
  }
  // Releases in the reverse order of creation: the fetched algorithms first, then the providers,
  // then the context they live in.
  ~CipherLibrary() {
    EVP_CIPHER_free(m_rc4);
    EVP_MD_free(m_sha1);
    if (m_legacy != nullptr)
      OSSL_PROVIDER_unload(m_legacy);
    if (m_default != nullptr)
      OSSL_PROVIDER_unload(m_default);
    OSSL_LIB_CTX_free(m_ctx);
  }
  CipherLibrary(const CipherLibrary &) = delete;
  CipherLibrary &operator=(const CipherLibrary &) = delete;

  // RC4 is not required here, because RC4Fallback covers its absence; without SHA-1 no key can be
  // derived at all.
  bool ready() const { return m_ctx != nullptr && m_sha1 != nullptr; }
  OSSL_LIB_CTX *context() const { return m_ctx; }
  const EVP_MD *sha1() const { return m_sha1; }
  const EVP_CIPHER *rc4() const { return m_rc4; }

private:
  OSSL_LIB_CTX *m_ctx = nullptr;
  OSSL_PROVIDER *m_default = nullptr;
  OSSL_PROVIDER *m_legacy = nullptr;
  EVP_MD *m_sha1 = nullptr;
  EVP_CIPHER *m_rc4 = nullptr;
};

// A function-local static: it is built on the first call, and that initialisation is done once
// even with several threads; it is destroyed at program exit.
CipherLibrary &library() {
  static CipherLibrary lib;
  return lib;
}

// Takes the earliest queued error and clears the rest. The code is masked to a non-negative int,
// and an empty queue gives -1, so a raised error never carries number 0.
int libraryErrorCode() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  const int number = static_cast<int>(code & 0x7FFFFFFFUL);
  return number != 0 ? number : -1;
}

[[noreturn]] void raiseCryptoError(const QString &description) {
  throw plat::Error(libraryErrorCode(), description, QStringLiteral("clsCrypto"));
}

// A missing file gives error 53 and one that exists but cannot be opened gives 75.
QByteArray readWholeFile(const QString &path) {
  QFile file(path);
  if (!file.exists())
    throw plat::Error(53, QStringLiteral("File not found"), path);
  if (!file.open(QIODevice::ReadOnly))
    throw plat::Error(75, QStringLiteral("Path/File access error"), path);
  return file.readAll();
}

// The destination is removed before it is written. An open that fails, a write short of every
// byte, or a failed flush each raise error 75.
void replaceWholeFile(const QString &path, const QByteArray &bytes) {
  QFile::remove(path);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush())
    throw plat::Error(75, QStringLiteral("Path/File access error"), path);
}

} // namespace

QByteArray clsCrypto::AnsiBytes(const QString &text) {
  return plat::net::toAnsiLossy(text);
}

QString clsCrypto::AnsiText(const QByteArray &bytes) {
  return plat::net::fromAnsi(bytes);
}

// Each part is cut to its length, so a 20-byte SHA-1 digest and a 12-character salt field give a 5
// + 11 = 16-byte key; shorter inputs give a shorter key.
QByteArray clsCrypto::SessionKeyBytes(const QByteArray &hash, const QByteArray &salt) {
  return hash.left(kKeyBaseLength) + salt.left(kSaltLength);
}

// Key scheduling followed by the keystream, XORed into a copy of data, so the same call both
// enciphers and deciphers. An empty key skips the scheduling and leaves the identity permutation.
QByteArray clsCrypto::RC4Fallback(const QByteArray &key, const QByteArray &data) {
  std::array<unsigned char, 256> s{};
  for (int i = 0; i < 256; ++i)
    s[i] = static_cast<unsigned char>(i);
  unsigned j = 0;
  for (int i = 0; i < 256 && !key.isEmpty(); ++i) {
    // The key wraps: with a 16-byte key, step 16 uses key byte 0 again.
    j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  QByteArray out = data;
  unsigned i = 0;
  j = 0;
  for (auto &c : out) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

// RC4 takes keys of any length, so the cipher is set first, the key length second, and the key
// itself last. Any failed step returns an empty array; CryptData treats an output whose size
// differs from the input's as a failure.
QByteArray clsCrypto::RC4(const QByteArray &key, const QByteArray &data) {
  const EVP_CIPHER *cipher = library().rc4();
  if (cipher == nullptr)
    return RC4Fallback(key, data);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  QByteArray out(data.size(), '\0');
  int written = 0;
  int finalWritten = 0;
  const int keyLength = static_cast<int>(key.size());
  const bool ok =
      ctx != nullptr && EVP_EncryptInit_ex2(ctx.get(), cipher, nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_set_key_length(ctx.get(), keyLength) == 1 &&
      EVP_EncryptInit_ex2(ctx.get(), nullptr,
                          reinterpret_cast<const unsigned char *>(key.constData()), nullptr,
                          nullptr) == 1 &&
      (data.isEmpty() ||
       EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                         reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<int>(data.size())) == 1) &&
      EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written,
                          &finalWritten) == 1;
  if (!ok)
    return {};
  return out;
}

// Only a missing context or a missing SHA-1 refuses construction; a missing RC4 does not.
clsCrypto::clsCrypto() {
  if (!library().ready())
    raiseCryptoError(kDllError +
                     QStringLiteral("  Error during CryptAcquireContext for a new key container.") +
                     QStringLiteral("\r\nA container with this name probably already exists."));
  m_hProvider = true;
}

clsCrypto::~clsCrypto() {
  DestroySessionKey();
  m_hProvider = false;
}

// The bytes are overwritten with zeros before the buffer is released.
void clsCrypto::DestroySessionKey() {
  // The key material should not linger in memory once the operation is over.
  m_hSessionKey.fill('\0');
  m_hSessionKey.clear();
}

// The previous key is destroyed only once hashing has succeeded. Of the digest only the first five
// bytes are kept, and the local digest is zeroed afterwards.
void clsCrypto::DeriveSessionKey(const QString &Password) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (hash == nullptr || EVP_DigestInit_ex2(hash.get(), library().sha1(), nullptr) != 1)
    raiseCryptoError(kDllError +
                     QStringLiteral(" Could not create a Hash Object (CryptCreateHash API)"));
  const QByteArray phrase = AnsiBytes(Password);
  if (EVP_DigestUpdate(hash.get(), phrase.constData(), static_cast<size_t>(phrase.size())) != 1)
    raiseCryptoError(kDllError +
                     QStringLiteral(" Could not calculate a Hash Value (CryptHashData API)"));
  DestroySessionKey();
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digestLength = 0;
  if (EVP_DigestFinal_ex(hash.get(), digest.data(), &digestLength) != 1 ||
      digestLength < static_cast<unsigned int>(kKeyBaseLength))
    raiseCryptoError(kDllError +
                     QStringLiteral(" Could not create a session key (CryptDeriveKey API)"));
  m_hSessionKey = QByteArray(reinterpret_cast<const char *>(digest.data()), kKeyBaseLength);
  digest.fill(0);
}

// When deciphering, m_strSalt must already hold at least 11 characters. The key is rebuilt on
// every call and removed from the member before RC4 runs, so the member holds no key while data is
// processed.
QByteArray clsCrypto::CryptData(const QByteArray &data, const QString &Password, bool encrypt) {
  DeriveSessionKey(Password);
  if (encrypt) {
    QByteArray salt(kSaltLength, '\0');
    if (RAND_bytes_ex(library().context(), reinterpret_cast<unsigned char *>(salt.data()),
                      kSaltLength, 0) != 1) {
      DestroySessionKey();
      raiseCryptoError(kDllError + QStringLiteral(" Could not generate a random SALT"));
    }
    // The 11 random bytes become 11 characters, and a NUL makes 12; only the first 11 are used as
    // salt.
    m_strSalt = AnsiText(salt) + QChar(u'\0');
  }
  // The salt goes back to bytes. With fewer than 11 characters, for example after a decrypt whose
  // caller set no salt, it is refused.
  const QByteArray salt = AnsiBytes(m_strSalt.left(kSaltLength));
  if (salt.size() < kSaltLength) {
    DestroySessionKey();
    raiseCryptoError(kDllError + QStringLiteral(" Could not set the SALT."));
  }
  QByteArray key = SessionKeyBytes(m_hSessionKey, salt);
  DestroySessionKey();
  QByteArray out = RC4(key, data);
  key.fill('\0');
  if (out.size() != data.size())
    raiseCryptoError(kDllError + (encrypt ? QStringLiteral(" Error during CryptEncrypt.")
                                          : QStringLiteral(" Error during CryptDecrypt.")));
  return out;
}

// The result is the cipher characters plus the first 11 salt characters, without the NUL: a
// 5-character text gives 16 characters.
QString clsCrypto::EncryptString(const QString &Text, const QString &Password) {
  if (Text.isEmpty())
    return {};
  const QByteArray cipher = CryptData(AnsiBytes(Text), Password, true);
  return AnsiText(cipher) + m_strSalt.left(kSaltLength);
}

// The text is split at its last 11 characters: a 16-character value gives 5 cipher characters and
// an 11-character salt.
QString clsCrypto::DecryptString(const QString &Text, const QString &Password) {
  if (Text.isEmpty())
    return {};
  // A stored value always ends in its 11 salt characters; anything shorter was never enciphered.
  if (Text.size() < kSaltLength)
    throw plat::Error(5, QStringLiteral("Invalid procedure call or argument"),
                      QStringLiteral("clsCrypto.DecryptString"));
  // This must come before CryptData, which reads the salt from m_strSalt when deciphering.
  m_strSalt = Text.right(kSaltLength) + QChar(u'\0');
  return AnsiText(CryptData(AnsiBytes(Text.left(Text.size() - kSaltLength)), Password, false));
}

void clsCrypto::EncryptByteArray(QByteArray &bytes, const QString &Password) {
  bytes = CryptData(bytes, Password, true);
}

void clsCrypto::DecryptByteArray(QByteArray &bytes, const QString &Password) {
  bytes = CryptData(bytes, Password, false);
}

// The salt field appended here is all 12 characters (11 salt plus the NUL), followed by one byte
// holding 12. A 100-byte source therefore becomes a 113-byte file.
void clsCrypto::EncryptFile(const QString &SourceFile, const QString &DestFile,
                            const QString &Password) {
  m_strSalt.clear();
  QByteArray bytes = readWholeFile(SourceFile);
  EncryptByteArray(bytes, Password);
  const QByteArray saltField = AnsiBytes(m_strSalt);
  bytes.append(saltField);
  bytes.append(static_cast<char>(saltField.size()));
  replaceWholeFile(DestFile, bytes);
}

void clsCrypto::DecryptFile(const QString &SourceFile, const QString &DestFile,
                            const QString &Password) {
  m_strSalt.clear();
  QByteArray bytes = readWholeFile(SourceFile);
  // The last byte gives the salt field's length, and an empty file gives -1 so that it is refused.
  // Example: a 113-byte file ends in 12, so the salt field is bytes 100 to 111 and chopping 13
  // bytes leaves the 100 cipher bytes.
  const int saltFieldLength =
      bytes.isEmpty() ? -1 : static_cast<unsigned char>(bytes.at(bytes.size() - 1));
  // A truncated or foreign file is refused rather than deciphered into garbage of the wrong size.
  if (saltFieldLength < kSaltLength || saltFieldLength + 1 > bytes.size())
    throw plat::Error(321, QStringLiteral("Invalid file format"), SourceFile);
  m_strSalt = AnsiText(bytes.mid(bytes.size() - 1 - saltFieldLength, saltFieldLength));
  bytes.chop(saltFieldLength + 1);
  DecryptByteArray(bytes, Password);
  replaceWholeFile(DestFile, bytes);
}

} // namespace tlx
