#include "service/pages/html_builder.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// A feed's names reach the pages as they are; only what is said to be markup may open a tag.
TEST(HtmlBuilder, TextIsEscapedMarkupIsNot) {
  Html h;
  h.Markup("<td title=\"").Text("\"><b>").Markup("\">").Text("A&B<1路>", "-", "天安门").Number(42).Markup("</td>");
  EXPECT_EQ(h.str(), "<td title=\"&quot;&gt;&lt;b&gt;\">A&amp;B&lt;1路&gt;-天安门42</td>");
  EXPECT_EQ(h.Take(), "<td title=\"&quot;&gt;&lt;b&gt;\">A&amp;B&lt;1路&gt;-天安门42</td>");
}

}  // namespace
}  // namespace qs
