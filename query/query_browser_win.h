// The hidden query browser `web`: fetches a page (PageFetcher) and builds its document on a worker
// thread, then raises DocumentComplete on the GUI thread. One fetcher and one worker serve the
// browser's life; each page has 15 s in all. A newer Navigate cancels the older one at once, and
// destroying the browser ends its worker without waiting on the network.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "query/page.h"

namespace qr {

class QueryBrowser {
 public:
  // Raised on the GUI thread once per completed top-level document (this browser has no frames).
  // The document lives only for the call: whatever the handler needs of it, it takes now.
  using DocumentCompleteHandler = std::function<void(const Page& document)>;
  // Asked on the worker when the server refused the connection, before the error page is made;
  // it may start the server (and waits until it listens, or `cancelled` is set). Nothing: try the
  // address again; a text: show it instead of a page; an empty text: the usual error page.
  using RefusedHandler = std::function<std::optional<std::u16string>(HANDLE cancelled)>;
  // Raised on the GUI thread in place of DocumentComplete with the refused handler's text.
  using NoticeHandler = std::function<void(const std::u16string& text)>;

  QueryBrowser();
  ~QueryBrowser();
  QueryBrowser(const QueryBrowser&) = delete;
  QueryBrowser& operator=(const QueryBrowser&) = delete;

  // Creates the browser's own (hidden) child window, which receives the completions.
  bool Create(HWND parent, int id, const RECT& place);
  void OnDocumentComplete(DocumentCompleteHandler handler);
  // Both before the first Navigate.
  void OnConnectionRefused(RefusedHandler refused, NoticeHandler notice);
  // Starts loading and returns at once. Failures still complete, with the browser's error page.
  void Navigate(const std::wstring& address);
  HWND hwnd() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qr
