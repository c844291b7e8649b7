#pragma once

// Enciphers texts and files with a pass phrase: RC4 with a 40-bit key taken from the SHA-1 hash
// of the pass phrase and an 11-byte random salt, laid out exactly as the base provider of the
// Windows CryptoAPI does it, so values stored on the server by older clients still decipher.
// Failures raise plat::Error.

#include <QByteArray>
#include <QString>

namespace tlx {

class clsCrypto {
public:
  clsCrypto();
  ~clsCrypto();
  clsCrypto(const clsCrypto &) = delete;
  clsCrypto &operator=(const clsCrypto &) = delete;

  // The cipher characters followed by the 11 salt characters; "" for "".
  QString EncryptString(const QString &Text, const QString &Password);
  QString DecryptString(const QString &Text, const QString &Password);
  // The encrypted file is the cipher, the salt with a NUL byte and one byte holding 12.
  void EncryptFile(const QString &SourceFile, const QString &DestFile, const QString &Password);
  void DecryptFile(const QString &SourceFile, const QString &DestFile, const QString &Password);

  // The RC4 key of the base provider: the first five bytes of the pass phrase's SHA-1 hash
  // followed by the eleven salt bytes.
  static QByteArray SessionKeyBytes(const QByteArray &hash, const QByteArray &salt);
  // RC4 of data under key, through the library's cipher.
  static QByteArray RC4(const QByteArray &key, const QByteArray &data);
  // The same keystream written out, for a library without the legacy cipher provider.
  static QByteArray RC4Fallback(const QByteArray &key, const QByteArray &data);

  // Texts travel as single-byte Windows ANSI (code page 1252), one byte per character; a
  // character with no byte becomes '?'.
  static QByteArray AnsiBytes(const QString &text);
  static QString AnsiText(const QByteArray &bytes);

private:
  void EncryptByteArray(QByteArray &bytes, const QString &Password);
  void DecryptByteArray(QByteArray &bytes, const QString &Password);
  QByteArray CryptData(const QByteArray &data, const QString &Password, bool encrypt);
  void DeriveSessionKey(const QString &Password);
  void DestroySessionKey();

  // Stands in for the provider handle; true while the cipher library is ready.
  bool m_hProvider = false;
  // The derived key material of the operation under way (empty when there is none).
  QByteArray m_hSessionKey;
  // Salt of the last operation, one character per byte, followed by a NUL character.
  QString m_strSalt;
};

} // namespace tlx
