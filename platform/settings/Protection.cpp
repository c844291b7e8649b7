#include "platform/settings/Protection.h"

#include "platform/fs/Folders.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace plat::settings {

namespace {

const QLatin1String kPrefix("PROT1:");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Binds the cipher text to its format, so data of another use of the key never unprotects.
const QByteArray kAssociatedData("selvane-protect-v1");

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

std::optional<QByteArray> readKey(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QByteArray key = file.read(kKeySize + 1);
  if (key.size() != kKeySize)
    return std::nullopt;
  // The key must stay the user's alone.
  if ((file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                             QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther)) != 0)
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  return key;
}

// Writes a new key to a private temporary file and links it into place, so that two programs
// starting together agree on one key and nobody reads a half-written one.
bool createKey(const QString &path) {
  unsigned char key[kKeySize];
  if (RAND_bytes(key, kKeySize) != 1)
    return false;
  const QByteArray temp = QFile::encodeName(path + QStringLiteral(".%1.tmp").arg(::getpid()));
  const int fd =
      ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0)
    return false;
  const bool written = ::write(fd, key, kKeySize) == kKeySize && ::fsync(fd) == 0;
  ::close(fd);
  OPENSSL_cleanse(key, kKeySize);
  const bool linked = written && ::link(temp.constData(), QFile::encodeName(path).constData()) == 0;
  ::unlink(temp.constData());
  return linked;
}

std::optional<QByteArray> loadKey(bool createWhenMissing) {
  const QString path = protectionKeyPath();
  if (auto key = readKey(path))
    return key;
  if (!createWhenMissing || QFileInfo::exists(path))
    return std::nullopt;
  if (!plat::fs::ensureFolder(QFileInfo(path).absolutePath(), true))
    return std::nullopt;
  createKey(path); // a concurrent creator may have won; read whichever key is in place
  return readKey(path);
}

} // namespace

QString protectionKeyPath() {
  return plat::fs::configHome() + QStringLiteral("/selvane/protection.key");
}

bool looksProtected(const QString &text) {
  return text.startsWith(kPrefix);
}

std::optional<QString> protectText(const QString &plainText) {
  const auto key = loadKey(true);
  if (!key)
    return std::nullopt;
  const QByteArray plain = plainText.toUtf8();
  QByteArray nonce(kNonceSize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceSize) != 1)
    return std::nullopt;

  CipherContext ctx(EVP_CIPHER_CTX_new());
  QByteArray cipher(plain.size() + kTagSize, '\0');
  int length = 0;
  int total = 0;
  const auto *keyBytes = reinterpret_cast<const unsigned char *>(key->constData());
  const auto *nonceBytes = reinterpret_cast<const unsigned char *>(nonce.constData());
  auto *out = reinterpret_cast<unsigned char *>(cipher.data());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, keyBytes, nonceBytes) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                        reinterpret_cast<const unsigned char *>(kAssociatedData.constData()),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &length,
                        reinterpret_cast<const unsigned char *>(plain.constData()),
                        static_cast<int>(plain.size())) != 1)
    return std::nullopt;
  total = length;
  if (EVP_EncryptFinal_ex(ctx.get(), out + total, &length) != 1)
    return std::nullopt;
  total += length;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + total) != 1)
    return std::nullopt;
  cipher.truncate(total + kTagSize);
  return kPrefix + QString::fromLatin1((nonce + cipher).toBase64());
}

std::optional<QString> unprotectText(const QString &protectedText) {
  if (!looksProtected(protectedText))
    return std::nullopt;
  const QByteArray encoded = protectedText.mid(kPrefix.size()).toLatin1();
  const auto decoded =
      QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
    return std::nullopt;
  const QByteArray &blob = decoded.decoded;
  const auto key = loadKey(false);
  if (!key)
    return std::nullopt;

  const qsizetype cipherSize = blob.size() - kNonceSize - kTagSize;
  const auto *bytes = reinterpret_cast<const unsigned char *>(blob.constData());
  QByteArray tag = blob.right(kTagSize);
  QByteArray plain(cipherSize, '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  int total = 0;
  auto *out = reinterpret_cast<unsigned char *>(plain.data());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                         reinterpret_cast<const unsigned char *>(key->constData()), bytes) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                        reinterpret_cast<const unsigned char *>(kAssociatedData.constData()),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &length, bytes + kNonceSize,
                        static_cast<int>(cipherSize)) != 1)
    return std::nullopt;
  total = length;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + total, &length) != 1)
    return std::nullopt;
  total += length;
  plain.truncate(total);
  return QString::fromUtf8(plain);
}

} // namespace plat::settings
