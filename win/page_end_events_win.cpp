#include "win/page_end_events_win.h"

#include <exdispid.h>
#include <ocidl.h>

#include "win/com_object_win.h"

namespace qr {
namespace {

// The events interface as a bare dispatch sink: only the page-end and new-window events are looked at.
class Sink final : public ComObject<IDispatch> {
 public:
  explicit Sink(std::function<void()> ended) : ended_(std::move(ended)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    (void)AddRef();
    return S_OK;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id == DISPID_NEWWINDOW2 || id == DISPID_NEWWINDOW3) {
      // A strip never opens another window (target=_blank, window.open): the second argument,
      // counted from the left (they come last first), is the Cancel flag.
      if (params && params->cArgs >= 2) {
        VARIANT& cancel = params->rgvarg[params->cArgs - 2];
        if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal) *cancel.pboolVal = VARIANT_TRUE;
      }
      return S_OK;
    }
    if ((id == DISPID_DOCUMENTCOMPLETE || id == DISPID_NAVIGATEERROR) && ended_) {
      try {
        ended_();
      } catch (...) {
        // Nothing may leave a COM call; the owner's fallback still runs.
      }
    }
    return S_OK;
  }

 private:
  ~Sink() override = default;
  std::function<void()> ended_;
};

}  // namespace

bool PageEndEvents::Connect(IWebBrowser2* browser, std::function<void()> ended, PageEndEvents& out) {
  out.Disconnect();
  ComRef<IConnectionPointContainer> points;
  if (!browser || FAILED(browser->QueryInterface(IID_IConnectionPointContainer,
                                                  reinterpret_cast<void**>(points.put()))))
    return false;
  ComRef<IConnectionPoint> point;
  if (FAILED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put()))) return false;
  ComRef<Sink> sink(new Sink(std::move(ended)));
  DWORD cookie = 0;
  if (FAILED(point->Advise(sink.get(), &cookie))) return false;
  out.point_ = std::move(point);  // the point holds the sink from here on
  out.cookie_ = cookie;
  return true;
}

void PageEndEvents::Disconnect() noexcept {
  if (point_ && cookie_) (void)point_->Unadvise(cookie_);  // a control already closed has let go
  cookie_ = 0;
  point_.reset();
}

}  // namespace qr
