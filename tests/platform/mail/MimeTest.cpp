// The MIME layer: what the encoder writes reads back through the parser, part by part.
#include "platform/mail/Mime.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace plat::mail;

namespace {

QByteArray binaryBytes() {
  QByteArray bytes;
  for (int i = 0; i < 5000; ++i)
    bytes += char(i * 7 % 256);
  return bytes + "\r\n.\r\nend";
}

TEST(Mime, EncodedBodyParsesBackPartByPart) {
  const QString dir = suite::test::freshDir(QStringLiteral("mime"));
  const QString wave = dir + QStringLiteral("/VoiceMsg.wav");
  QFile f(wave);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(binaryBytes());
  f.close();

  MimeEncoder encoder;
  encoder.addTextPart(QStringLiteral("Grüße\r\n.\r\nsecond line"));
  encoder.addFilePart(wave, QStringLiteral("audio/x-wav"));
  EXPECT_EQ(encoder.partCount(), 2);
  const QString body = dir + QStringLiteral("/NewMsg.Mime");
  const QString headers = encoder.encodeToFile(body);
  EXPECT_TRUE(headers.startsWith(QStringLiteral("MIME-Version: 1.0\r\n")));
  EXPECT_TRUE(headers.contains(QStringLiteral("multipart/mixed")));
  EXPECT_TRUE(headers.endsWith(QStringLiteral("\r\n")));
  EXPECT_EQ(QFile(body).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

  QFile in(body);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray raw = QByteArray("Subject: Hello\r\nX-ZRKFromMailbox: 101\r\n") +
                         headers.toUtf8() + "\r\n" + in.readAll();
  const auto message = parseMessage(raw);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->subject, QStringLiteral("Hello"));
  EXPECT_EQ(message->header(QStringLiteral("x-zrkfrommailbox")), QStringLiteral("101"));
  ASSERT_EQ(message->parts.size(), 2);
  EXPECT_EQ(message->parts[0].contentType, QStringLiteral("text/plain"));
  EXPECT_EQ(QString::fromUtf8(message->parts[0].content),
            QStringLiteral("Grüße\r\n.\r\nsecond line"));
  EXPECT_EQ(message->parts[1].contentType, QStringLiteral("audio/x-wav"));
  EXPECT_EQ(message->parts[1].disposition, QStringLiteral("attachment"));
  EXPECT_EQ(message->parts[1].fileName, QStringLiteral("VoiceMsg.wav"));
  EXPECT_EQ(message->parts[1].content, binaryBytes());
}

TEST(Mime, MissingFileAndUnwritableTargetRaise) {
  MimeEncoder encoder;
  EXPECT_NE(suite::test::errorOf([&] {
              encoder.addFilePart(QStringLiteral("/nonexistent/x.wav"),
                                  QStringLiteral("audio/x-wav"));
            }),
            0);
  encoder.addTextPart(QStringLiteral("x"));
  EXPECT_NE(suite::test::errorOf(
                [&] { encoder.encodeToFile(QStringLiteral("/nonexistent/NewMsg.Mime")); }),
            0);
}

TEST(Mime, PlainMessageIsOnePart) {
  const auto message = parseMessage("Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n\r\nbody\r\n");
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->subject, QStringLiteral("Grüße"));
  ASSERT_EQ(message->parts.size(), 1);
  EXPECT_EQ(message->parts[0].content, QByteArray("body\r\n"));
}

// Free text arrives as given: a word that looks like an encoded word is itself encoded, and long
// unbroken words become encoded words within RFC 2047's 75 characters, on lines within 78 octets.
TEST(Mime, SubjectsReadBackAsGivenWithinTheLineLimits) {
  const QString subjects[] = {
      QStringLiteral("=?utf-8?q?abc?="),
      QStringLiteral("Re: =?UTF-8?B?R3LDvMOfZQ==?= and more"),
      QStringLiteral("x=?iso-8859-1?q?=E9?=y"),
      QStringLiteral("x").repeated(300),
      QStringLiteral("Grüße ") + QStringLiteral("ü").repeated(200),
      QStringLiteral("😀").repeated(60),
      QStringLiteral("Voice message ").repeated(20).trimmed(),
      QStringLiteral("Grüße"),
      QStringLiteral("Hello there"),
  };
  for (const QString &subject : subjects) {
    SCOPED_TRACE(subject.left(40).toStdString());
    const QByteArray head =
        formatHeaders({{QStringLiteral("From"), QStringLiteral("101@example.org")},
                       {QStringLiteral("Subject"), subject}});
    for (const QByteArray &line : head.split('\n')) {
      EXPECT_LE(line.size(), 79) << line.constData(); // with its CR
      for (const QByteArray &word : line.split(' '))
        if (word.startsWith("=?")) {
          EXPECT_LE(word.trimmed().size(), 75) << word.constData();
        }
    }
    const auto message = parseMessage(head + "\r\nbody\r\n");
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->subject, subject);
  }
  // What GMime writes readably is kept.
  EXPECT_EQ(formatHeaders({{QStringLiteral("Subject"), QStringLiteral("Hello there")}}),
            QByteArray("Subject: Hello there\r\n"));
}

// The voice server's address lists go folded between addresses, never as encoded words, however
// long an address is, and read back as given.
TEST(Mime, AddressListsFoldBetweenAddresses) {
  const QString longAddress = QStringLiteral("a.very.long.mailbox.name.for.the.voice.server@") +
                              QStringLiteral("mail.some-long-domain-name.example.org");
  ASSERT_GE(longAddress.size(), 78);
  const QStringList lists[] = {
      {longAddress},
      {QStringLiteral("ann@example.org"), longAddress, QStringLiteral("bob@example.org")},
      {longAddress, longAddress + QStringLiteral("x")},
      QStringList(40, QStringLiteral("listener@outside-example-host.org")),
      {QStringLiteral("ann@example.org")},
  };
  for (const char *name : {"X-ZRKToEmail", "X-ZRKFromEmail"}) {
    for (const QStringList &addresses : lists) {
      const QString value = addresses.join(QStringLiteral(", "));
      SCOPED_TRACE(std::string(name) + " " + value.left(60).toStdString());
      const QByteArray head = formatHeaders({{QString::fromLatin1(name), value}});
      EXPECT_FALSE(head.contains("=?")) << head.constData();
      for (const QByteArray &line : head.split('\n')) {
        // A line passes 78 octets only to hold a long address whole.
        if (line.size() > 79) {
          EXPECT_TRUE(line.contains(longAddress.toUtf8())) << line.constData();
          EXPECT_LE(line.trimmed().size(), QByteArray(name).size() + 2 + longAddress.size() + 2);
        }
      }
      const auto message = parseMessage(head + "\r\nbody\r\n");
      ASSERT_TRUE(message.has_value());
      EXPECT_EQ(message->header(QString::fromLatin1(name)).simplified(), value);
    }
  }
  EXPECT_EQ(formatHeaders({{QStringLiteral("X-ZRKFromEmail"), QStringLiteral("ann@example.org")}}),
            QByteArray("X-ZRKFromEmail: ann@example.org\r\n"));
}

} // namespace
