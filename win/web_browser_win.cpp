#include "win/web_browser_win.h"

#include <exdisp.h>
#include <ole2.h>
#include <oleauto.h>

#include "win/browser_window_win.h"
#include "win/handles_win.h"
#include "win/window_win.h"

namespace qr {
namespace {

// The container side of in-place hosting: just enough for the control to activate inside our
// window. Everything the control may ask for beyond that is politely refused.
class Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
 public:
  explicit Site(HWND window) : window_(window) {}
  void Detach() { window_ = nullptr; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
      *out = static_cast<IOleInPlaceFrame*>(this);
    else
      return E_NOINTERFACE;
    (void)AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
    if (m) *m = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** c) override {
    if (c) *c = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (shared by the site and the frame)
  STDMETHODIMP GetWindow(HWND* w) override {
    if (!w) return E_POINTER;
    *w = window_;
    return window_ ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return window_ ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    if (!frame || !doc || !pos || !clip || !info) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    (void)AddRef();
    *doc = nullptr;
    (void)GetClientRect(window_, pos);  // an empty rectangle is harmless
    *clip = *pos;
    info->fMDIApp = FALSE;
    info->hwndFrame = window_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow / IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return OLE_E_INVALIDRECT; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  ~Site() = default;
  HWND window_;
  ULONG refs_ = 1;
};

}  // namespace

struct WebBrowserHost::Impl : BrowserWindowHandler {
  HWND hwnd = nullptr;
  ComRef<IOleObject> object;
  ComRef<IWebBrowser2> browser;
  ComRef<Site> site;

  ~Impl() override {
    if (object) {
      (void)object->Close(OLECLOSE_NOSAVE);  // shutting down: nothing to save or report
      (void)object->SetClientSite(nullptr);
    }
    browser.reset();
    object.reset();
    if (site) site->Detach();
    site.reset();
    if (hwnd) {
      DetachWindow(hwnd);
      (void)DestroyWindow(hwnd);  // may already be gone with its parent
    }
  }

  bool Embed() {
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(object.put()))))
      return false;
    site = ComRef<Site>(new Site(hwnd));
    if (FAILED(object->SetClientSite(static_cast<IOleClientSite*>(site.get())))) return false;
    RECT area{};
    (void)GetClientRect(hwnd, &area);
    if (FAILED(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(site.get()), 0,
                              hwnd, &area)))
      return false;
    if (FAILED(object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(browser.put()))))
      return false;
    // Script errors and failed pages must never raise a dialog over the strip.
    (void)browser->put_Silent(VARIANT_TRUE);
    (void)browser->put_RegisterAsDropTarget(VARIANT_FALSE);
    return true;
  }

  void Fit() {
    if (!browser) return;
    RECT area{};
    if (!GetClientRect(hwnd, &area)) return;
    ComRef<IOleInPlaceObject> inPlace;
    if (SUCCEEDED(object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(inPlace.put()))))
      (void)inPlace->SetObjectRects(&area, &area);  // a refused resize keeps the old size
  }

  LRESULT OnBrowserMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_SIZE) Fit();
    return DefWindowProcW(h, msg, wp, lp);
  }
};

WebBrowserHost::WebBrowserHost() : impl_(std::make_unique<Impl>()) {}
WebBrowserHost::~WebBrowserHost() = default;

bool WebBrowserHost::Create(HWND parent, int id, int x, int y, int width, int height) {
  const RECT place{x, y, x + width, y + height};
  impl_->hwnd = CreateBrowserWindow(parent, id, place, true, impl_.get());
  if (!impl_->hwnd) return false;
  if (!impl_->Embed()) {
    // No control: the strip stays a plain area.
    if (impl_->object) (void)impl_->object->SetClientSite(nullptr);
    impl_->browser.reset();
    impl_->object.reset();
  }
  return true;
}

bool WebBrowserHost::Navigate2(const std::wstring& url) {
  if (!impl_->browser) return false;
  UniqueVariant address, empty;
  if (!address.SetString(url.c_str())) return false;
  return SUCCEEDED(impl_->browser->Navigate2(address.get(), empty.get(), empty.get(), empty.get(), empty.get()));
}

HWND WebBrowserHost::hwnd() const { return impl_->hwnd; }

}  // namespace qr
