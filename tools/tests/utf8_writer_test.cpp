#include "tools/utf8_writer.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/u16.h"

namespace {

// What the writer puts out through a memory stream.
std::string Written(const std::function<void(qr::tools::Utf8Writer&)>& write) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  if (!f) return "(no stream)";
  {
    qr::tools::Utf8Writer out(f);
    write(out);
  }
  std::fclose(f);
  std::string s(data, size);
  std::free(data);
  return s;
}

// Texts written one after another.
std::string Written(const std::vector<std::u16string>& texts, bool escape) {
  return Written([&](qr::tools::Utf8Writer& out) {
    for (const auto& t : texts) out.Put(t, escape);
  });
}

std::string Expected(const std::vector<std::u16string>& texts, bool escape) {
  std::string s;
  for (const auto& t : texts) {
    s += escape ? qr::Utf8(qr::ReplaceAll(qr::ReplaceAll(t, u"\r\n", u"\\n"), u"\t", u"\\t")) : qr::Utf8(t);
  }
  return s;
}

// Each class of unit, and the edges between them, at every position of an eight-unit block.
TEST(Utf8Writer, MatchesTheReferenceConversion) {
  const std::u16string cases[] = {
      u"",
      u"plain ascii text that runs well past one block",
      u"站点站点经市政府中山公园开发区管委会",
      u"1路 首末班: 6:00→22:00\r\n票价：1元\t详情",
      u"é·ü ñ Ω и ß",
      std::u16string{0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0x01, 0x00, 0x7F, 0x80},
      u"a😀b😀c😀d😀e😀f😀g😀h😀",
      std::u16string{u'a', 0xD800},                   // lone high surrogate at the end
      std::u16string{0xDC00, u'x', 0xD800, u'y', 0xDBFF, 0xDBFF, 0xDFFF},  // lone ones and a late pair
      u"\r\r\n\t\r",
      u"1234567\r\nabcdefg\t",                       // CR LF across a block's edge
  };
  for (const auto& text : cases) {
    for (size_t shift = 0; shift < 8; ++shift) {
      const std::vector<std::u16string> texts{std::u16string(shift, u'~') + text};
      for (bool escape : {false, true}) {
        EXPECT_EQ(Written(texts, escape), Expected(texts, escape))
            << "case " << qr::Utf8(text) << ", shift " << shift << ", escape " << escape;
      }
    }
  }
}

// Long mixed texts cross the buffer's flushes at every kind of unit.
TEST(Utf8Writer, LongMixedTextsSurviveEveryFlush) {
  const char16_t pool[] = {u'a', u'1', u' ', u'\r', u'\n', u'\t', 0x7F, 0x80, u'é', 0x7FF, 0x800,
                           u'路', u'站', 0xFFFF, 0xD83D, 0xDE00, 0xDC00, 0xD800};
  std::mt19937 random(15);
  std::vector<std::u16string> texts;
  for (size_t length : {70000u, 131072u, 200001u}) {
    std::u16string t;
    while (t.size() < length) {
      // Runs of one class, as on result pages, with any unit of the pool between them.
      const char16_t c = pool[random() % std::size(pool)];
      t.append(1 + random() % 9, c);
    }
    texts.push_back(std::move(t));
  }
  for (bool escape : {false, true}) {
    const std::string got = Written(texts, escape), want = Expected(texts, escape);
    // Texts this long are reported by where they part, not printed whole.
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(g == got.end() && w == want.end())
        << "escape " << escape << ": first difference at byte " << (g - got.begin()) << " of " << want.size();
  }
}

TEST(Utf8Writer, AsciiAndTextInterleave) {
  const std::string s = Written([](qr::tools::Utf8Writer& out) {
    out.Put("#BODY\n");
    out.Put(u"正文\r\n", true);
    out.Put(std::string(100000, 'x'));
    out.Put(u"末", false);
  });
  EXPECT_EQ(s, "#BODY\n" + qr::Utf8(u"正文") + "\\n" + std::string(100000, 'x') + qr::Utf8(u"末"));
}

}  // namespace
