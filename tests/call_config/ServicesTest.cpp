// HoxConfig's small services: the dial-string test.

#include "call_config/modPhoneNumbers.h"
#include "tests/call_config/ConfigTestSupport.h"

namespace {

TEST(DialString, AllowsOnlyDiallingCharacters) {
  struct Case {
    const char *text;
    bool valid;
  } cases[] = {{"", true},       {"5551234,&p", true}, {"ABCDPT", true},  {"abcdpt", true},
               {"555#1", false}, {"555-1234", false},  {"prompt", false}, {"(555) 1", false}};
  for (const Case &c : cases)
    EXPECT_EQ(hoxcfg::IsValidDialString(QString::fromLatin1(c.text)), c.valid) << c.text;
}

} // namespace
