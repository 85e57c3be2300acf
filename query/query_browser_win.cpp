#include "query/query_browser_win.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "win/browser_window_win.h"
#include "win/handles_win.h"
#include "win/posted_win.h"
#include "win/window_win.h"
#include "query/error_page.h"
#include "base/codepage_win.h"
#include "query/document_page.h"
#include "query/page_fetcher_win.h"

namespace qr {
namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kCompletionMessage = WM_APP + 17;

// One Navigate: the address, its deadline and its cancel flag. Shared by the GUI thread, which
// cancels it once a newer Navigate supersedes it, and the worker, which waits on the flag.
struct Navigation {
  unsigned generation;
  std::wstring address;
  Clock::time_point deadline = Clock::now() + kPageBudget;
  UniqueHandle cancelled{CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // manual reset: stays set

  Navigation(unsigned g, std::wstring a) : generation(g), address(std::move(a)) {}
  bool Usable() const { return static_cast<bool>(cancelled); }
  void Cancel() const {
    // Were it refused, the worker runs on to the deadline and the newer generation drops its result.
    (void)SetEvent(cancelled.get());
  }
  bool IsCancelled() const { return WaitForSingleObject(cancelled.get(), 0) == WAIT_OBJECT_0; }
};

// A loaded page as the GUI thread receives it: built on the worker, so a large page never blocks
// the window; null only when not even the error page could be built (out of memory).
struct Loaded {
  unsigned generation = 0;
  std::unique_ptr<Page> document;
  std::u16string notice;  // shown instead of a document when not empty
};

std::unique_ptr<Page> BuildDocument(FetchedPage& fetched) {
  static const WinCharsetDecoder decoder;  // stateless
  if (!fetched.failure.empty()) {
    fetched.body = ErrorPageHtml(fetched.failure);
    fetched.contentType = "text/html; charset=utf-8";
  }
  try {
    return ParsePage(fetched.body, fetched.contentType, decoder);
  } catch (const std::exception&) {
    // Out of memory on a huge page: show the error page rather than an older query's answer.
    fetched.body.clear();
    fetched.body.shrink_to_fit();
    try {
      return ParsePage(ErrorPageHtml(u"页面过大，无法显示。"), "text/html; charset=utf-8", decoder);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
}

}  // namespace

struct QueryBrowser::Impl : BrowserWindowHandler {
  UniqueWindow window;
  DocumentCompleteHandler handler;
  RefusedHandler refused;  // called on the worker; set before it starts
  NoticeHandler notice;
  unsigned generation = 0;
  // The newest navigation, cancelled when a newer one supersedes it (GUI thread only).
  std::shared_ptr<Navigation> latest;

  // Made by the first Navigate, before the worker starts; the worker's alone from then on.
  std::optional<PageFetcher> fetcher;

  // The worker sleeps on `wakeWorker`, then takes `next` (the newest navigation not yet started);
  // `stopping` ends it.
  UniqueHandle wakeWorker{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::mutex mutex;  // guards `next`
  std::shared_ptr<Navigation> next;
  std::atomic<bool> stopping{false};
  std::thread worker;

  ~Impl() override {
    if (latest) latest->Cancel();
    if (worker.joinable()) {
      stopping.store(true);
      (void)SetEvent(wakeWorker.get());  // our own live event: refused only for a bad handle
      // Bounded: the worker waits only on events that the cancel has set, never on the network;
      // at most it first finishes building a page.
      worker.join();
    }
    fetcher.reset();
    if (window) {
      DropPosted<Loaded>(window.get(), kCompletionMessage);  // results not yet received are ours
      DetachWindow(window.get());
      window.reset();  // the parent may have destroyed it already
    }
  }

  void Work() noexcept {
    try {
      while (WaitForSingleObject(wakeWorker.get(), INFINITE) == WAIT_OBJECT_0 && !stopping.load()) {
        std::shared_ptr<Navigation> navigation;
        {
          std::lock_guard<std::mutex> lock(mutex);
          navigation = std::move(next);
        }
        if (!navigation) continue;
        try {
          Complete(*navigation);
        } catch (const std::exception&) {
          // Out of memory: this navigation never completes, as with a failed Navigate.
        }
      }
    } catch (...) {
      // The lock failed: later navigations never complete; nothing may leave a thread function.
    }
  }

  void Complete(Navigation& navigation) {
    FetchedPage fetched = fetcher->Get(navigation.address, navigation.deadline, navigation.cancelled.get());
    auto loaded = std::make_unique<Loaded>();
    loaded->generation = navigation.generation;
    if (fetched.error == ERROR_WINHTTP_CANNOT_CONNECT && refused && !navigation.IsCancelled()) {
      std::optional<std::u16string> answer = refused(navigation.cancelled.get());
      if (!answer) {
        // The server listens now: the page gets its whole budget again.
        navigation.deadline = Clock::now() + kPageBudget;
        fetched = fetcher->Get(navigation.address, navigation.deadline, navigation.cancelled.get());
      } else {
        loaded->notice = std::move(*answer);
      }
    }
    if (navigation.IsCancelled()) return;
    if (loaded->notice.empty()) loaded->document = BuildDocument(fetched);
    if (navigation.IsCancelled()) return;
    // A refused post frees the page; the navigation then never completes, as with a failed Navigate.
    (void)PostOwned(window.get(), kCompletionMessage, std::move(loaded));
  }

  LRESULT OnBrowserMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != kCompletionMessage) return DefWindowProcW(h, msg, wp, lp);
    // The page is freed when this returns: its answer is all anyone keeps.
    const std::unique_ptr<Loaded> loaded = TakePosted<Loaded>(lp);
    if (loaded->generation != generation) return 0;  // superseded by a newer Navigate
    latest.reset();
    if (!loaded->notice.empty()) {
      try {
        if (notice) notice(loaded->notice);
      } catch (...) {
        // Out of memory: the window keeps its previous text; nothing may leave a window procedure.
      }
      return 0;
    }
    if (!loaded->document) return 0;
    try {
      if (handler) handler(*loaded->document);
    } catch (...) {
      // Out of memory while showing the answer: the window keeps its previous text; nothing may
      // leave a window procedure.
    }
    return 0;
  }
};

QueryBrowser::QueryBrowser() : impl_(std::make_unique<Impl>()) {}
QueryBrowser::~QueryBrowser() = default;

bool QueryBrowser::Create(HWND parent, int id, const RECT& place) {
  impl_->window.reset(CreateBrowserWindow(parent, id, place, false, impl_.get()));
  return static_cast<bool>(impl_->window);
}

void QueryBrowser::OnDocumentComplete(DocumentCompleteHandler handler) {
  impl_->handler = std::move(handler);
}

void QueryBrowser::OnConnectionRefused(RefusedHandler refused, NoticeHandler notice) {
  impl_->refused = std::move(refused);
  impl_->notice = std::move(notice);
}

void QueryBrowser::Navigate(const std::wstring& address) {
  Impl& impl = *impl_;
  try {
    auto navigation = std::make_shared<Navigation>(impl.generation + 1, address);
    impl.generation = navigation->generation;
    if (impl.latest) impl.latest->Cancel();
    impl.latest = navigation;
    // No event to be had: the navigation fails silently, as Navigate may.
    if (!navigation->Usable() || !impl.wakeWorker) return;
    // The user's proxy, as the pages in the browser controls use it; no worker runs without it.
    if (!impl.fetcher) impl.fetcher.emplace();
    {
      std::lock_guard<std::mutex> lock(impl.mutex);
      impl.next = std::move(navigation);
    }
    if (!impl.worker.joinable()) impl.worker = std::thread([&impl] { impl.Work(); });
    // Were it refused, the worker would sleep on and this navigation never complete; it is our own
    // live event, refused only for a bad handle.
    (void)SetEvent(impl.wakeWorker.get());
  } catch (const std::exception&) {
    // No memory, lock or thread to be had: the navigation fails silently, as Navigate may.
  }
}

HWND QueryBrowser::hwnd() const { return impl_->window.get(); }

}  // namespace qr
