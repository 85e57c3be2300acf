// The CSV reader on the shapes feeds take, read whole and a byte at a time (so every field,
// quote and line end also falls across a buffer refill).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "service/sources/gtfs/csv_reader.h"
#include "service/sources/gtfs/feed_error.h"

namespace qs {
namespace {

// A ByteSource over a string that hands out at most chunk bytes per Read, so a chunk of 1 makes
// the reader refill for every byte; Read returns 0 once the text is used up.
class StringSource : public ByteSource {
 public:
  StringSource(std::string text, size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
  size_t Read(char* buf, size_t n) override {
    const size_t k = std::min({n, chunk_, text_.size() - at_});
    std::memcpy(buf, text_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string text_;
  // at_ is how far Read has got into text_; it never passes text_.size(), which keeps the
  // subtraction above from wrapping.
  size_t chunk_, at_ = 0;
};

using Records = std::vector<std::vector<std::string>>;

// Every record with the line it starts on, as "line:field|field".
std::vector<std::string> ReadAll(const std::string& text, size_t chunk) {
  StringSource src(text, chunk);
  CsvReader csv(src);
  std::vector<std::string> out;
  while (csv.Next()) {
    std::string r = std::to_string(csv.line());
    r.push_back(':');
    for (size_t i = 0; i < csv.size(); ++i) {
      if (i) r.push_back('|');
      r.append(csv[i]);
    }
    out.push_back(r);
  }
  return out;
}

TEST(CsvReader, ReadsWhatFeedsWrite) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> records;
  } cases[] = {
      {"LF, last line unterminated", "a,b\n1,2", {"1:a|b", "2:1|2"}},
      {"CR LF and a lone CR", "a,b\r\n1,2\r3,4\r\n", {"1:a|b", "2:1|2", "3:3|4"}},
      {"byte-order mark", "\xEF\xBB\xBFstop_id,x\n1,2\n", {"1:stop_id|x", "2:1|2"}},
      {"empty fields", ",\n,,\n", {"1:|", "2:||"}},
      {"quoted comma and quote", "\"a,b\",\"say \"\"hi\"\"\"\n", {"1:a,b|say \"hi\""}},
      {"line break inside quotes counts lines", "\"x\ny\",z\r\nnext\n", {"1:x\ny|z", "3:next"}},
      {"blank lines skipped", "a\n\n\r\nb\n", {"1:a", "4:b"}},
      {"quoted empty field is a record", "\"\"\n", {"1:"}},
      {"quote inside an unquoted field kept", "5\"x,y\n", {"1:5\"x|y"}},
      {"UTF-8 names", "站名,\"天安门,东\"\n", {"1:站名|天安门,东"}},
  };
  for (const auto& c : cases) {
    // Each text is read a byte at a time and in one 1 MiB chunk, larger than any text here, and
    // both readings must give the same records.
    for (size_t chunk : {size_t{1}, size_t{1} << 20}) {
      EXPECT_EQ(ReadAll(c.text, chunk), c.records) << c.what << ", chunk " << chunk;
    }
  }
}

TEST(CsvReader, BrokenQuotingNamesTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"a,b\n1,\"open\n2,3\n", "line 2: quoted field not closed"},
      {"a\n\"x\"y\n", "line 2: text after a closing quote"},
      {"\xEF\xBB" "x\n", "line 1: broken byte-order mark"},
  };
  for (const auto& [text, message] : cases) {
    for (size_t chunk : {size_t{1}, size_t{1} << 20}) {
      // Each broken text must throw a FeedError naming its line at either chunk size; reaching
      // ADD_FAILURE means nothing was thrown.
      try {
        (void)ReadAll(text, chunk);
        ADD_FAILURE() << "no error for " << text;
      } catch (const FeedError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace qs
