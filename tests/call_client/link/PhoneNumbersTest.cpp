/*
 * Checks the phone-number helpers against a table of inputs, and against texts near the
 * sixteen-bit length limit. Each row gives one input and what IsAllDigits, FormatPhoneNumber,
 * DigitsOnly and CleanDialString return for it.
 */
#include "call_client/link/modPhoneNumbers.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace hox;

namespace {

TEST(PhoneNumbers, Table) {
  struct Row {
    const char *in;
    bool allDigits;
    const char *formatted;
    const char *digits;
    const char *dial;
  };
  // Formatting applies only to seven digits, ten digits, or eleven starting with 1: "16135551234"
  // becomes "1 (613) 555-1234", while "26135551234" and eight- or nine-digit texts stay as typed.
  const Row rows[] = {
      {"", true, "", "", ""},
      {" 5551234", false, " 5551234", "5551234", "5551234"},
      {"555123", true, "555123", "555123", "555123"},
      {"5551234", true, "555-1234", "5551234", "5551234"},
      {"0111234", true, "011-1234", "0111234", "0111234"},
      {"55512345", true, "55512345", "55512345", "55512345"},
      {"555123456", true, "555123456", "555123456", "555123456"},
      {"6135551234", true, "(613) 555-1234", "6135551234", "6135551234"},
      {"16135551234", true, "1 (613) 555-1234", "16135551234", "16135551234"},
      {"26135551234", true, "26135551234", "26135551234", "26135551234"},
      {"01144207946", true, "011-44207946", "01144207946", "01144207946"},
      {"441234567890", true, "441234567890", "441234567890", "441234567890"},
      {"(613) 555-1234", false, "(613) 555-1234", "6135551234", "6135551234"},
      {"9, (613) 555-1234 x22", false, "9, (613) 555-1234 x22", "9613555123422", "9,613555123422"},
      {"p*a#", false, "p*a#", "", "PA"},
      {"abcdpt&,e", false, "abcdpt&,e", "", "ABCDPT&,"},
      {"+15551234", false, "+15551234", "15551234", "15551234"},
  };
  for (const Row &r : rows) {
    const QString in = QString::fromLatin1(r.in);
    // Names the failing row's input in every failure from this pass.
    SCOPED_TRACE(r.in);
    EXPECT_EQ(IsAllDigits(in), r.allDigits);
    EXPECT_EQ(FormatPhoneNumber(in), QString::fromLatin1(r.formatted));
    EXPECT_EQ(DigitsOnly(in), QString::fromLatin1(r.digits));
    // Per the rows, dial strings keep commas and upper-case letters a-d, p and t with &, but drop
    // *, # and other letters.
    EXPECT_EQ(CleanDialString(in), QString::fromLatin1(r.dial));
  }
}

TEST(PhoneNumbers, TextsBeyondSixteenBitLengthsOverflow) {
  const QString huge(32768, QLatin1Char('1'));
  EXPECT_EQ(FormatPhoneNumber(huge), huge);
  EXPECT_EQ(suite::test::errorOf([&] { IsAllDigits(huge); }), 6);
  EXPECT_EQ(suite::test::errorOf([&] { DigitsOnly(huge); }), 6);
  EXPECT_EQ(suite::test::errorOf([&] { CleanDialString(huge); }), 6);
  // 32767 characters still works; one more makes errorOf report 6.
  EXPECT_TRUE(IsAllDigits(QString(32767, QLatin1Char('1'))));
}

} // namespace
