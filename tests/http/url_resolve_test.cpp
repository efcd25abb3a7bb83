// ResolveUrl: one row a case, the address a reference was found at and the
// reference in, the absolute address (or none) out.
#include "http/url_resolve.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr const char* Page = "http://example.com/dir/page.html?q=1#top";
const std::optional<std::string> None;

struct TCase {
  const char* Name;
  std::string Base;
  std::string Reference;
  std::optional<std::string> Expected;
};

void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

class ResolveUrlTest : public ::testing::TestWithParam<TCase> {};

TEST_P(ResolveUrlTest, GivesTheAbsoluteAddress) {
  const TCase& c = GetParam();
  EXPECT_EQ(http::ResolveUrl(c.Base, c.Reference), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveUrlTest,
    ::testing::Values(
        // Kinds of reference.
        TCase{"Absolute", Page, "https://cdn.test/a.png", "https://cdn.test/a.png"},
        TCase{"AbsoluteWithoutBase", "", "http://a.test/x", "http://a.test/x"},
        TCase{"RelativeWithoutBase", "", "a.png", None},
        TCase{"Relative", Page, "img/a.png", "http://example.com/dir/img/a.png"},
        TCase{"PathAbsolute", Page, "/img/a.png", "http://example.com/img/a.png"},
        TCase{"SchemeRelative", "https://example.com/", "//cdn.test/a.png", "https://cdn.test/a.png"},
        TCase{"DotSegments", Page, "../a/./b/../c.png", "http://example.com/a/c.png"},
        TCase{"EncodedDotSegments", Page, "%2e%2E/c.png", "http://example.com/c.png"},
        TCase{"DotsAboveRoot", Page, "/../../x", "http://example.com/x"},
        TCase{"TrailingDotDot", Page, "a/..", "http://example.com/dir/"},
        TCase{"QueryOnly", Page, "?b=2", "http://example.com/dir/page.html?b=2"},
        TCase{"FragmentOnly", Page, "#part", "http://example.com/dir/page.html?q=1#part"},
        TCase{"Empty", Page, "", "http://example.com/dir/page.html?q=1"},
        TCase{"SameSchemeWithoutSlashes", Page, "http:b.png", "http://example.com/dir/b.png"},
        TCase{"SameSchemeOneSlash", Page, "http:/b.png", "http://example.com/b.png"},
        TCase{"SameSchemeBackslashes", Page, "http:\\\\cdn.test/b.png", "http://cdn.test/b.png"},
        TCase{"SameSchemeTwoSlashes", Page, "http://cdn.test/b.png", "http://cdn.test/b.png"},
        TCase{"OtherSchemeWithoutSlashes", Page, "https:cdn.test/b.png", "https://cdn.test/b.png"},
        TCase{"BackslashesAreSlashes", Page, "\\\\cdn.test\\a\\b.png", "http://cdn.test/a/b.png"},
        TCase{"ManySlashes", "", "https:///a.test//x", "https://a.test//x"},
        // What a browser does to the text first.
        TCase{"BlanksAroundGo", Page, " \t /a.png \n", "http://example.com/a.png"},
        TCase{"TabsAndBreaksInsideGo", Page, "/a\t.p\r\nng", "http://example.com/a.png"},
        TCase{"SchemeAndHostFolded", "", "HTTPS://CDN.Test/A.png", "https://cdn.test/A.png"},
        TCase{"DefaultPortDropped", "", "http://a.test:080/", "http://a.test/"},
        TCase{"HttpsDefaultPortDropped", "", "https://a.test:443/", "https://a.test/"},
        TCase{"OtherPortKept", "", "https://a.test:80/", "https://a.test:80/"},
        TCase{"EmptyPort", "", "http://a.test:/x", "http://a.test/x"},
        TCase{"EmptyPath", "", "http://a.test?x", "http://a.test/?x"},
        TCase{"Userinfo", "", "http://us er:p@ss@a.test/", "http://us%20er:p%40ss@a.test/"},
        TCase{"Ipv6Literal", "", "http://[0:0::1]:8080/x", "http://[::1]:8080/x"},
        TCase{"InternationalHost", "", "http://例え.テスト/画像.png",
              "http://xn--r8jz45g.xn--zckzah/%E7%94%BB%E5%83%8F.png"},
        TCase{"FullwidthHost", "", "http://ＥＸＡＭＰＬＥ．ｔｅｓｔ/", "http://example.test/"},
        TCase{"Ipv4Dotted", "", "http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        TCase{"Ipv4OneNumber", "", "http://2130706433/", "http://127.0.0.1/"},
        TCase{"Ipv4HexAndOctal", "", "http://0x7F.0.00.01./", "http://127.0.0.1/"},
        TCase{"Ipv4ShortForm", "", "http://10.1/", "http://10.0.0.1/"},
        TCase{"HostEndingInLetters", "", "http://1.2.3.x/", "http://1.2.3.x/"},
        TCase{"PercentEncodedHost", "", "http://%61.test/", "http://a.test/"},
        // Percent-encoding: nothing that could leave an attribute stays.
        TCase{"PathEncoded", Page, "/a b\"c<d>e`f{g}h^i?j k\"'<>#l m\"<>`",
              "http://example.com/a%20b%22c%3Cd%3Ee%60f%7Bg%7Dh%5Ei?j%20k%22%27%3C%3E#l%20m%22%3C%3E%60"},
        TCase{"PercentSignsStay", Page, "/a%20b%zz", "http://example.com/a%20b%zz"},
        TCase{"ControlsEncoded", Page, "/a\x01\x7F", "http://example.com/a%01%7F"},
        TCase{"NonAsciiAsUtf8", Page, "/日本?語#字",
              "http://example.com/%E6%97%A5%E6%9C%AC?%E8%AA%9E#%E5%AD%97"},
        TCase{"BytesThatAreNoUtf8", Page, "/\xFF\x83", "http://example.com/%FF%83"},
        // Refused.
        TCase{"JavascriptScheme", Page, "javascript:alert(1)", None},
        TCase{"JavascriptHidden", Page, " Java\tScript:alert(1)", None},
        TCase{"DataScheme", Page, "data:image/png;base64,AAAA", None},
        TCase{"OtherScheme", Page, "ftp://a.test/x.png", None},
        TCase{"NoHost", Page, "http:///", None},
        TCase{"UserinfoWithoutHost", "", "http://user@/x", None},
        TCase{"QuoteInHost", "", "http://a\"b.test/", None},
        TCase{"AngleInHost", "", "http://a<b.test/", None},
        TCase{"EncodedQuoteInHost", "", "http://a%22b.test/", None},
        TCase{"BadPort", "", "http://a.test:8o/", None},
        TCase{"PortTooLarge", "", "http://a.test:65536/", None},
        TCase{"Ipv4PartTooLarge", "", "http://1.256.0.1/", None},
        TCase{"Ipv4TooLarge", "", "http://4294967296/", None},
        TCase{"Ipv4TooManyParts", "", "http://1.2.3.4.5/", None},
        TCase{"Ipv4BadOctal", "", "http://1.2.3.08/", None},
        TCase{"Ipv4EmptyPart", "", "http://1..3/", None},
        TCase{"BadIpv6", "", "http://[::g]/", None},
        TCase{"BadBase", "ftp://a.test/", "x.png", None},
        TCase{"OnlyBlanks", Page, " \t ", "http://example.com/dir/page.html?q=1"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
