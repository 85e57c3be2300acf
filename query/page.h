// What the result extraction reads of a loaded page: the rendered body text and every element in
// document order with its upper-case tag name and rendered text. The query browser's document
// implements it; tests use a plain list.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qr {

class Page {
 public:
  virtual ~Page() = default;
  // Rendered text of the body, lines joined by CR LF.
  virtual std::u16string BodyText() const = 0;
  virtual size_t ElementCount() const = 0;
  // Upper case for HTML elements ("TH", "TD").
  virtual std::u16string_view TagName(size_t index) const = 0;
  // Rendered text of one element; may be computed on demand.
  virtual std::u16string InnerText(size_t index) const = 0;
  // The same text appended to `out`: a page that renders on demand saves a copy per element.
  virtual void AppendInnerText(size_t index, std::u16string& out) const { out += InnerText(index); }
  // How much text the page holds, in UTF-16 units (0: unknown): sizes answers built from it.
  virtual size_t TextSizeHint() const { return 0; }
};

// A page given as plain data: for tests and for pages assembled without markup.
class PlainPage : public Page {
 public:
  struct Element {
    std::u16string tag;
    std::u16string text;
  };
  PlainPage(std::u16string body, std::vector<Element> elements)
      : body_(std::move(body)), elements_(std::move(elements)) {}
  std::u16string BodyText() const override { return body_; }
  size_t ElementCount() const override { return elements_.size(); }
  std::u16string_view TagName(size_t i) const override { return elements_[i].tag; }
  std::u16string InnerText(size_t i) const override { return elements_[i].text; }

 private:
  std::u16string body_;
  std::vector<Element> elements_;
};

}  // namespace qr
