#include <gtest/gtest.h>

#include <string>

#include "base/u16.h"
#include "query/extraction.h"

namespace qr {
namespace {

const std::u16string kMsg(kNoAnswerMessage);

TEST(Extraction, MarkerCut) {
  const std::u16string t = u"A-B[返程方案]\r\nC\r\n\r\nD";
  const std::u16string page = u"head相关信息" + t + u"复制此结果foot";
  struct Case {
    const char* name;
    std::u16string body;
    QueryMode mode;
    std::u16string out;
  } cases[] = {
      {"transfer", page, QueryMode::Transfer, u"A-B\r\n\r\nC\r\n\r\n\r\n\r\nD"},
      {"line", page, QueryMode::Line, u"A→B[返程方案]\r\n\r\nC\r\n\r\n\r\n\r\nD"},
      // No answer in the page: the message, never an empty box or the page's header.
      {"markers adjacent", u"x相关信息复制此结果y", QueryMode::Transfer, kMsg},
      {"end before start", u"x复制此结果y相关信息z", QueryMode::Transfer, kMsg},
      {"first end before start", u"复制此结果相关信息a复制此结果", QueryMode::Line, kMsg},
      {"both absent", u"plain page", QueryMode::Line, kMsg},
      {"only start", u"x相关信息yz", QueryMode::Transfer, kMsg},
      {"empty body", u"", QueryMode::Transfer, kMsg},
      {"no start marker", u"123-56789复制此结果", QueryMode::Line, kMsg},
      {"no start, end at 5", u"1234复制此结果", QueryMode::Transfer, kMsg},
      {"no start, end at 1", u"复制此结果", QueryMode::Transfer, kMsg},
      // Empty once the return links are gone; the line mode keeps them.
      {"only a return link", u"相关信息[返程方案]复制此结果", QueryMode::Transfer, kMsg},
      {"return link in line mode", u"相关信息[返程方案]复制此结果", QueryMode::Line, u"[返程方案]"},
      {"only a line break", u"相关信息\r\n复制此结果", QueryMode::Transfer, u"\r\n\r\n"},
      {"second start marker stays", u"相关信息a相关信息b复制此结果", QueryMode::Transfer, u"a相关信息b"},
      {"lone CR and LF untouched", u"相关信息a\rb\nc复制此结果", QueryMode::Transfer, u"a\rb\nc"},
      // The doubling sees the text after the return links are gone.
      {"return link between CR and LF", u"相关信息a\r[返程方案]\nb复制此结果", QueryMode::Transfer, u"a\r\n\r\nb"},
      {"CR before CR LF", u"相关信息a\r\r\nb复制此结果", QueryMode::Line, u"a\r\r\n\r\nb"},
      {"position arithmetic", u"xx相关信息abc复制此结果", QueryMode::Transfer, u"abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutMarkedText(c.body, c.mode), c.out) << c.name;
}

TEST(Extraction, StationCells) {
  PlainPage page(u"", {{u"TH", u"A"},
                       {u"TD", u"1路"},
                       {u"TD", u"none here"},
                       {u"TD", u"X-Y经Z"},
                       {u"TH", u"B-C"},
                       {u"td", u"2路"},
                       {u"DIV", u"3路"},
                       {u"TD", u"行"}});
  // The pieces alone: the answer starts with its first piece.
  EXPECT_EQ(CollectStationCells(page), u"A\r\n\r\n1路\r\n\r\nX→Y经Z\r\n\r\nB-C\r\n\r\n行\r\n\r\n");
  EXPECT_EQ(ExtractQueryResult(QueryMode::Station, page), CollectStationCells(page));
  // Cells longer than one search block: a '-' before the word, beside it and in a later block.
  EXPECT_EQ(CollectStationCells(PlainPage(u"", {{u"TD", u"甲站-乙站-丙站-丁站-戊站经己站-庚站-"},
                                                {u"TD", u"甲站-乙站-丙站-丁站-戊站 己站-庚站"}})),
            u"甲站→乙站→丙站→丁站→戊站经己站→庚站→\r\n\r\n");
  // A header cell is taken whatever its text, an empty one too.
  EXPECT_EQ(CollectStationCells(PlainPage(u"", {{u"TH", u""}})), u"\r\n\r\n");
}

TEST(Extraction, StationFailurePages) {
  EXPECT_EQ(CollectStationCells(PlainPage(u"", {})), kMsg);
  EXPECT_EQ(CollectStationCells(PlainPage(u"", {{u"TD", u"x"}, {u"P", u"路"}, {u"td", u"路"}})), kMsg);
  PlainPage errorPage(u"", {{u"TH", u"无法显示"}, {u"TD", u"请尝试以下操作: 检查路由"}});
  EXPECT_EQ(CollectStationCells(errorPage), kMsg);
  // The failure text anywhere in the taken text, after good cells too.
  EXPECT_EQ(CollectStationCells(PlainPage(u"", {{u"TD", u"1路"}, {u"TH", u"请尝试以下操作"}})), kMsg);
}

TEST(Extraction, ResultByModeAtCompletion) {
  PlainPage page(u"相关信息a-b复制此结果", {{u"TH", u"H"}});
  EXPECT_EQ(ExtractQueryResult(std::nullopt, page), kMsg);
  EXPECT_EQ(ExtractQueryResult(QueryMode::Transfer, page), u"a-b");
  EXPECT_EQ(ExtractQueryResult(QueryMode::Line, page), u"a→b");
  EXPECT_EQ(ExtractQueryResult(QueryMode::Station, page), u"H\r\n\r\n");
  const PlainPage nothing(u"nothing", {});
  for (QueryMode mode : {QueryMode::Transfer, QueryMode::Line, QueryMode::Station})
    EXPECT_EQ(ExtractQueryResult(mode, nothing), kMsg) << static_cast<int>(mode);
}

}  // namespace
}  // namespace qr
