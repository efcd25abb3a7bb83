#include "pagecache/cache_key.h"

#include <gtest/gtest.h>

namespace {

struct TKeyCase {
  const char* Line;
  const char* Key;  // null: no key
};

class CacheKeyCases : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(CacheKeyCases, ResolverFormWithoutFragmentAndUser) {
  const std::optional<std::string> key = tagloom::CacheKey(GetParam().Line);
  if (GetParam().Key) {
    EXPECT_EQ(GetParam().Key, key.value_or("(none)"));
  } else {
    EXPECT_FALSE(key.has_value()) << *key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CacheKeyCases,
    ::testing::Values(TKeyCase{"http://host/a", "http://host/a"},
                      TKeyCase{"HTTP://Host/a#x", "http://host/a"},
                      TKeyCase{"http://host/a#", "http://host/a"},
                      TKeyCase{"http://user:pw@host/a", "http://host/a"},
                      TKeyCase{"https://user@Host:8443/a?b=1#top", "https://host:8443/a?b=1"},
                      // an encoded "@" in the user information, and one in the path that stays
                      TKeyCase{"http://a%40b:c@host/x@y", "http://host/x@y"},
                      TKeyCase{"http://u@v@host/", "http://host/"},
                      // default ports go, an empty path is "/"
                      TKeyCase{"http://host:80", "http://host/"},
                      TKeyCase{"https://host:443/", "https://host/"},
                      TKeyCase{"http://host/a b", "http://host/a%20b"},
                      TKeyCase{"http://host/%7e?q=%41", "http://host/%7e?q=%41"},
                      TKeyCase{"http://host/./a/../b", "http://host/b"},
                      TKeyCase{"  http://host/a  ", "http://host/a"},
                      TKeyCase{"http://bücher.example/", "http://xn--bcher-kva.example/"},
                      TKeyCase{"http://[::1]:8080/a", "http://[::1]:8080/a"},
                      TKeyCase{"ftp://host/a", nullptr},
                      TKeyCase{"host/a", nullptr},
                      TKeyCase{"", nullptr},
                      TKeyCase{"http://", nullptr}));

struct TUserCase {
  const char* Address;
  const char* Cleared;
};

class WithoutUserInfoCases : public ::testing::TestWithParam<TUserCase> {};

TEST_P(WithoutUserInfoCases, DropsOnlyTheAuthoritysUser) {
  EXPECT_EQ(GetParam().Cleared, tagloom::WithoutUserInfo(GetParam().Address));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WithoutUserInfoCases,
    ::testing::Values(TUserCase{"http://u:p@host/a", "http://host/a"},
                      TUserCase{"HTTP://u:p@Host/a#x", "HTTP://Host/a#x"},
                      TUserCase{"http://u@p@host/a", "http://host/a"},
                      TUserCase{"http://host/a@b", "http://host/a@b"},
                      TUserCase{"http://host?mail=a@b", "http://host?mail=a@b"},
                      TUserCase{"http://host#a@b", "http://host#a@b"},
                      TUserCase{"http://u:p@host", "http://host"},
                      TUserCase{"host/a@b", "host/a@b"},
                      TUserCase{"", ""}));

}  // namespace
