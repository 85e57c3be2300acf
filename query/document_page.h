// The reader's document as the result extraction reads it: the bus layer adapts the reader, so
// the reader depends on nothing above base/.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "html/document.h"
#include "query/page.h"

namespace qr {

class DocumentPage final : public Page {
 public:
  explicit DocumentPage(std::unique_ptr<html::Document> document) : document_(std::move(document)) {}

  std::u16string BodyText() const override { return document_->BodyText(); }
  size_t ElementCount() const override { return document_->ElementCount(); }
  std::u16string_view TagName(size_t index) const override { return document_->TagName(index); }
  std::u16string InnerText(size_t index) const override { return document_->InnerText(index); }
  void AppendInnerText(size_t index, std::u16string& out) const override { document_->AppendInnerText(index, out); }
  size_t TextSizeHint() const override { return document_->Tree().Chars().size(); }

 private:
  std::unique_ptr<html::Document> document_;  // never null
};

// html::ParseDocument, presented as a page. Never fails but for lack of memory.
std::unique_ptr<DocumentPage> ParsePage(std::string_view bytes, std::string_view contentType,
                                        const CharsetDecoder& decoder);

}  // namespace qr
