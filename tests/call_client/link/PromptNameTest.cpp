// The one rule for a prompt's name: what HoxConfig's recorder saves and uploads is exactly what
// HoxClient can name in a HOX message.

#include "call_client/link/PromptName.h"
#include "call_client/link/HoxMessages.h"
#include "platform/net/AnsiText.h"

#include <gtest/gtest.h>

namespace {

TEST(PromptName, OneRuleForTheRecorderTheUploadAndHoxClient) {
  const struct {
    const char *name; // UTF-8
    bool valid;
  } cases[] = {
      {"greeting", true},
      {"after hours", true},
      {"caf\xc3\xa9", true},
      {"price \xe2\x82\xac", true},
      {"a.b", true},
      {"", false},
      {"a.", false},
      {"..", false},
      {"a..b", false},
      {"x:y", false},
      {"a/b", false},
      {"a\\b", false},
      {"a*b", false},
      {"a?b", false},
      {"a\"b", false},
      {"a<b", false},
      {"a>b", false},
      {"a|b", false},
      {"bell\x07", false},
      {"a\xc2\xb6"
       "b",
       false},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       false},
      {"\xe6\x97\xa5", false},
  };
  for (const auto &c : cases) {
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(hox::IsValidPromptName(name), c.valid) << c.name;
    // A valid name always travels: in Windows-1252, and as one field of a message.
    if (c.valid) {
      EXPECT_TRUE(plat::net::toAnsi(name).has_value()) << c.name;
      EXPECT_NO_THROW(hox::BuildMessage(hox::msgCAHoldCall, {name + QStringLiteral(".wav")}));
    }
    EXPECT_EQ(hox::IsValidPromptFile(name + QStringLiteral(".vox"), QStringLiteral(".vox")),
              c.valid)
        << c.name;
  }
  EXPECT_FALSE(hox::IsValidPromptFile(QStringLiteral(".vox"), QStringLiteral(".vox")));
  EXPECT_FALSE(hox::IsValidPromptFile(QStringLiteral("a.wav"), QStringLiteral(".vox")));
}

// HoxClient sends a stored prompt it could not carry as "None", so the call is not lost.
TEST(PromptName, HoxClientSendsNoneForAPromptItCannotCarry) {
  const struct {
    const char *stored;
    const char *sent;
  } cases[] = {{"None", "None"},
               {" ", " "},
               {"greeting.wav", "greeting.wav"},
               {"caf\xc3\xa9.wav", "caf\xc3\xa9.wav"},
               {"a\xc2\xb6"
                "b.wav",
                "None"},
               {"\xc5\x81"
                "a.wav",
                "None"},
               {"a..wav", "None"},
               {"greeting", "None"}};
  for (const auto &c : cases)
    EXPECT_EQ(hox::SendablePrompt(QString::fromUtf8(c.stored)), QString::fromUtf8(c.sent))
        << c.stored;
}

} // namespace
