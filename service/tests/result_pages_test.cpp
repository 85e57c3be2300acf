// Pages of the running service, read back through the client's extraction rules.
#include <gtest/gtest.h>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "live_service.h"
#include "page_reader.h"
#include "query/extraction.h"

namespace qs_test {
namespace {

using qr::QueryMode;
using qr::U16;

// Beijing queries use p=1 with cid=6. Other cities pair other p and cid values, and p=2 with cid=6
// gets no answer further down.
const std::string kBeijing = "/search.php?p=1&cid=6&q=";

TEST(ServiceResults, LineQueryGivesBothDirectionsWithArrows) {
  // The page is read back with the Line mode's extraction rules, so the test compares the text the
  // client would show.
  std::u16string box = ResultBoxText(kBeijing + Enc("1路") + "&k=pp", QueryMode::Line);
  EXPECT_NE(box.find(u"1路（老山公交场站→四惠枢纽站）"), std::u16string::npos) << qr::Utf8(box);
  EXPECT_NE(box.find(u"首车：5:00　末车：23:00　票价：1元，刷卡0.4元"), std::u16string::npos);
  EXPECT_NE(box.find(u"上行：老山公交场站→老山南路东口→"), std::u16string::npos);
  EXPECT_NE(box.find(u"下行：四惠枢纽站→八王坟西→"), std::u16string::npos);
  // Directions are joined by arrows only, so no hyphen may appear anywhere in the box.
  EXPECT_EQ(box.find(u'-'), std::u16string::npos);
  // The client's own copy caption must not end up in the extracted text.
  EXPECT_EQ(box.find(u"复制此结果"), std::u16string::npos);
  // A bare number finds the line too.
  EXPECT_EQ(ResultBoxText(kBeijing + "1&k=pp", QueryMode::Line), box);
}

TEST(ServiceResults, TransferWithOneChangeNamesBothLegs) {
  // A literal '+' between the two escaped names splits a k=p2p query into from and to.
  std::u16string box = ResultBoxText(kBeijing + Enc("天安门东") + "+" + Enc("西直门外") + "&k=p2p", QueryMode::Transfer);
  EXPECT_NE(box.find(u"方案1（换乘1次，共 10 站）："), std::u16string::npos) << qr::Utf8(box);
  EXPECT_NE(box.find(u"乘坐 111路（开往前门），在 天安门东 上车，在 前门 下车，经过 1 站；"), std::u16string::npos);
  EXPECT_NE(box.find(u"换乘 105路（开往动物园枢纽站），在 前门 上车，在 西直门外 下车，经过 9 站"),
            std::u16string::npos);
  // Only outward plans are listed, and no sixth plan appears.
  EXPECT_EQ(box.find(u"返程方案"), std::u16string::npos);
  EXPECT_EQ(box.find(u"方案6"), std::u16string::npos);
}

TEST(ServiceResults, DirectTransferComesFirstAndPrefixNamesMatch) {
  // "天安门"/"西直门" stand for every stop whose name begins with them.
  std::u16string box = ResultBoxText(kBeijing + Enc("天安门") + "+" + Enc("西直门") + "&k=p2p", QueryMode::Transfer);
  // Prefix names match several stops each, and together they give five plans.
  EXPECT_NE(box.find(u"从 天安门 到 西直门 共找到 5 个乘车方案："), std::u16string::npos) << qr::Utf8(box);
  std::u16string direct = ResultBoxText(kBeijing + Enc("前门") + "+" + Enc("西直门外") + "&k=p2p", QueryMode::Transfer);
  // A plan with no change is labelled 直达, and its single leg follows the blank line.
  EXPECT_NE(direct.find(u"方案1（直达，共 9 站）：\r\n\r\n乘坐 105路"), std::u16string::npos) << qr::Utf8(direct);
}

TEST(ServiceResults, StationQueryGivesHeaderThenLineCells) {
  std::u16string box = ResultBoxText(kBeijing + Enc("天安门西") + "&k=p", QueryMode::Station);
  // Station answers start with three header cells, each ending in a blank line. For each line
  // there follow its name, its direction and its stops.
  const std::u16string start =
      u"线路\r\n\r\n方向\r\n\r\n途经站点\r\n\r\n1路\r\n\r\n上行开往四惠枢纽站\r\n\r\n"
      u"途经：老山公交场站→老山南路东口→";
  EXPECT_EQ(box.substr(0, start.size()), start) << qr::Utf8(box);
  EXPECT_NE(box.find(u"特4路\r\n\r\n上行开往中关村\r\n\r\n途经：前门→天安门西→"), std::u16string::npos);
  EXPECT_EQ(box.find(u'-'), std::u16string::npos);
}

TEST(ServiceResults, GbkAndUtf8PagesReadTheSame) {
  // The same station query is fetched twice: as GBK by default, and as UTF-8 with enc=utf8.
  const std::string target = kBeijing + Enc("天安门西") + "&k=p";
  RawReply gbk = SharedService().Get(target);
  RawReply utf8 = SharedService().Get(target + "&enc=utf8");
  EXPECT_EQ(HeaderValue(gbk, "Content-Type"), "text/html; charset=gb2312");
  EXPECT_EQ(HeaderValue(utf8, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(gbk.body.find("charset=gb2312\">"), std::string::npos);
  EXPECT_NE(utf8.body.find("charset=utf-8\">"), std::string::npos);
  // Decode the GBK body and swap its charset declaration, and it equals the UTF-8 body exactly. So
  // the two pages differ in nothing else.
  EXPECT_EQ(qr::ReplaceAll(qr::DecodeGbk(gbk.body), u"charset=gb2312", u"charset=utf-8"), U16(utf8.body));
}

TEST(ServiceResults, RawUtf8AndGbkNamesAreUnderstood) {
  const std::u16string expected = ResultBoxText(kBeijing + Enc("天安门西") + "&k=p", QueryMode::Station);
  // The name sent unescaped, as raw UTF-8 and as raw GBK bytes, must give the same box as the
  // escaped name.
  EXPECT_EQ(ResultBoxText(kBeijing + "天安门西&k=p", QueryMode::Station), expected);
  EXPECT_EQ(ResultBoxText(kBeijing + qr::EncodeGbk(u"天安门西") + "&k=p", QueryMode::Station), expected);
  // A "+" inside a name arrives as %2B and does not split the transfer query.
  // Split at the decoded "+" it would read 前门 → 西直门外, which has plans.
  RawReply plus = SharedService().Get(kBeijing + Enc("前门+西直门外") + "+&k=p2p&enc=utf8");
  EXPECT_EQ(plus.status, 200);
  // 相关信息 does not appear, which this test takes as no plan listed, so the name was not split.
  EXPECT_EQ(plus.body.find("相关信息"), std::string::npos);
}

TEST(ServiceResults, OtherCitiesAnswer) {
  // Each city answers under its own p and cid pair.
  EXPECT_NE(ResultBoxText("/search.php?p=2&cid=4&q=" + Enc("武林广场") + "&k=p", QueryMode::Station).find(u"15路"), std::u16string::npos);
  EXPECT_NE(ResultBoxText("/search.php?p=25&cid=8&q=" + Enc("广州火车站") + "+" + Enc("体育中心") + "&k=p2p", QueryMode::Transfer)
                .find(u"乘坐 10路（开往体育中心），在 广州火车站 上车，在 体育中心 下车，经过 9 站"),
            std::u16string::npos);
}

// Every way of asking for something that is not there gives the extraction's "no answer".
TEST(ServiceResults, UnknownNamesGiveNoAnswerInEveryMode) {
  // These cover an unknown line, station or destination, an empty destination, an empty query, an
  // unknown or missing k, an unknown cid, a p not matching its cid, and no parameters at all.
  const std::string targets[] = {
      kBeijing + Enc("999路") + "&k=pp",
      kBeijing + Enc("火星站") + "&k=p",
      kBeijing + Enc("天安门西") + "+" + Enc("火星站") + "&k=p2p",
      kBeijing + Enc("天安门西") + "+&k=p2p",
      kBeijing + "&k=pp",
      kBeijing + Enc("1路") + "&k=x",
      kBeijing + Enc("1路"),
      "/search.php?p=1&cid=99&q=" + Enc("1路") + "&k=pp",
      "/search.php?p=2&cid=6&q=" + Enc("1路") + "&k=pp",
      "/search.php",
  };
  for (const std::string& t : targets) {
    RawReply r = SharedService().Get(t);
    // A missing answer still comes as a 200 page, never as an error status.
    EXPECT_EQ(r.status, 200) << t;
    auto page = ReadPage(r.body, HeaderValue(r, "Content-Type"));
    // Every mode's extraction is tried on each page, not only the mode that k asks for.
    for (QueryMode mode : {QueryMode::Transfer, QueryMode::Line, QueryMode::Station})
      EXPECT_EQ(qr::ExtractQueryResult(mode, *page), qr::kNoAnswerMessage) << t << " mode " << static_cast<int>(mode);
  }
}

TEST(ServiceSitePages, FileSearchListsMatchesForUtf8AndGbkInput) {
  // With no q the file search returns just its form.
  RawReply empty = SharedService().Get("/ads/qinghefiles.asp");
  EXPECT_EQ(empty.status, 200);
  EXPECT_NE(empty.body.find("<input id=q name=q"), std::string::npos);
  // The same title is sent as escaped UTF-8 and as escaped GBK bytes.
  for (const std::string& q : {Enc("西游记"), Enc(qr::EncodeGbk(u"西游记"))}) {
    RawReply r = SharedService().Get("/ads/qinghefiles.asp?q=" + q);
    // The reply is decoded as GBK whichever encoding the query used.
    std::u16string text = qr::DecodeGbk(r.body);
    EXPECT_NE(text.find(u"找到 2 个文件"), std::u16string::npos) << q;
    EXPECT_NE(text.find(u"西游记 全集 第01-25集.rmvb"), std::u16string::npos) << q;
  }
}

TEST(ServiceSitePages, AdStripAndPortalAnswer) {
  // These are the ad strip, a root path with a bare query, and the root itself.
  for (const char* t : {"/ads/qingheride_ads.htm", "/?432", "/"}) {
    RawReply r = SharedService().Get(t);
    EXPECT_EQ(r.status, 200) << t;
    EXPECT_EQ(HeaderValue(r, "Content-Type"), "text/html; charset=gb2312") << t;
    EXPECT_EQ(r.body.find("http://"), std::string::npos) << t;  // nothing from outside
  }
  // Only the ad strip is checked for its 60-pixel height.
  EXPECT_NE(SharedService().Get("/ads/qingheride_ads.htm").body.find("height=60"), std::string::npos);
}

}  // namespace
}  // namespace qs_test
