#include "pagecache/max_age.h"

#include <gtest/gtest.h>

namespace {

using tagloom::TMaxAgeError;

struct TAgeCase {
  const char* Text;
  long long Seconds;  // when accepted
  TMaxAgeError Error;
};

class MaxAgeCases : public ::testing::TestWithParam<TAgeCase> {};

TEST_P(MaxAgeCases, SecondsOrAUnit) {
  const TAgeCase& c = GetParam();
  const tagloom::TMaxAge age = tagloom::ParseMaxAge(c.Text);
  EXPECT_EQ(c.Error, age.Error) << c.Text;
  if (c.Error == TMaxAgeError::None) {
    EXPECT_EQ(c.Seconds, age.Value.count()) << c.Text;
  } else {
    EXPECT_NE("", tagloom::DescribeMaxAgeError(age.Error, c.Text));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaxAgeCases,
    ::testing::Values(TAgeCase{"0", 0, TMaxAgeError::None}, TAgeCase{"90", 90, TMaxAgeError::None},
                      TAgeCase{"90s", 90, TMaxAgeError::None}, TAgeCase{"15m", 900, TMaxAgeError::None},
                      TAgeCase{"12h", 43200, TMaxAgeError::None}, TAgeCase{"7d", 604800, TMaxAgeError::None},
                      TAgeCase{"007", 7, TMaxAgeError::None}, TAgeCase{"0d", 0, TMaxAgeError::None},
                      TAgeCase{"36500d", 3153600000, TMaxAgeError::None},
                      TAgeCase{"3153600000", 3153600000, TMaxAgeError::None},
                      TAgeCase{"", 0, TMaxAgeError::Empty}, TAgeCase{"d", 0, TMaxAgeError::NotANumber},
                      TAgeCase{"-1", 0, TMaxAgeError::NotANumber}, TAgeCase{"+1", 0, TMaxAgeError::NotANumber},
                      TAgeCase{" 1", 0, TMaxAgeError::NotANumber}, TAgeCase{"1 ", 0, TMaxAgeError::NotANumber},
                      TAgeCase{"1.5h", 0, TMaxAgeError::NotANumber}, TAgeCase{"1hh", 0, TMaxAgeError::NotANumber},
                      TAgeCase{"1h2", 0, TMaxAgeError::NotANumber}, TAgeCase{"1w", 0, TMaxAgeError::BadUnit},
                      TAgeCase{"1H", 0, TMaxAgeError::BadUnit}, TAgeCase{"1ms", 0, TMaxAgeError::NotANumber},
                      TAgeCase{"36501d", 0, TMaxAgeError::TooLong},
                      TAgeCase{"3153600001", 0, TMaxAgeError::TooLong},
                      TAgeCase{"99999999999999999999999", 0, TMaxAgeError::TooLong},
                      TAgeCase{"99999999999999999999999d", 0, TMaxAgeError::TooLong}));

TEST(MaxAge, MessagesNameTheValue) {
  EXPECT_EQ("bad unit in maximum age '1w' (expected s, m, h or d)",
            tagloom::DescribeMaxAgeError(TMaxAgeError::BadUnit, "1w"));
  EXPECT_EQ("bad maximum age 'x' (expected seconds, or a number with s, m, h or d)",
            tagloom::DescribeMaxAgeError(TMaxAgeError::NotANumber, "x"));
}

}  // namespace
