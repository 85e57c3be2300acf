#include "win/web_browser_win.h"

#include <exdisp.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <oleauto.h>

#include <optional>
#include <utility>

#include "base/page_keys.h"
#include "win/browser_window_win.h"
#include "win/com_object_win.h"
#include "win/dpi_win.h"
#include "win/handles_win.h"
#include "win/page_end_events_win.h"
#include "win/window_win.h"

namespace qr {
namespace {

// How the page is drawn inside a strip. Both strips are cut-outs of a page larger than the window
// (the ad strip is a fixed band; the file-search page is placed so that its input box lies at the
// window's centre), so scroll bars would never help: with automatic ones the search page, taller
// than its window, would show the top of a horizontal bar and could be scrolled away from the
// point the quick search clicks at. DPI_AWARE zooms the page with the system's DPI, as the windows
// around it are scaled; THEME keeps the page's input boxes in the system's look.
constexpr DWORD kPageFlags =
    DOCHOSTUIFLAG_DPI_AWARE | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO | DOCHOSTUIFLAG_THEME;

// The container side of in-place hosting: just enough for the control to activate inside our
// window, and the page's look (kPageFlags, no context menu). Everything the control may ask for
// beyond that is politely refused or left to the control's own default.
class Site final
    : public ComObject<IOleClientSite, IOleInPlaceSite, IOleInPlaceFrame, IDocHostUIHandler> {
 public:
  // `refuses`: true for a key the page must never see (PageMayHaveKey).
  Site(HWND window, std::function<bool(const MSG&)> refuses) : window_(window), refuses_(std::move(refuses)) {}
  void Detach() {
    window_ = nullptr;
    refuses_ = nullptr;
  }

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
    else if (riid == IID_IDocHostUIHandler)
      *out = static_cast<IDocHostUIHandler*>(this);
    else
      return E_NOINTERFACE;
    (void)AddRef();
    return S_OK;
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
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }  // the frame's and the page's
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler. S_OK from ShowContextMenu means "shown by the host": the page gets none.
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!info) return E_POINTER;
    info->dwFlags = kPageFlags;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    info->pchHostCss = nullptr;
    info->pchHostNS = nullptr;
    return S_OK;
  }
  // S_FALSE: no menus or tool bars of ours; the page does as it would without a handler.
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return S_FALSE;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  // S_OK: the host took the key, so the engine runs no command for it (reload, history, new
  // window, print, find, zoom); S_FALSE for every other key.
  STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID*, DWORD) override {
    return msg && refuses_ && refuses_(*msg) ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key) *key = nullptr;  // the engine's own settings
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override {
    if (target) *target = nullptr;  // the engine's own (drops are off: RegisterAsDropTarget)
    return E_NOTIMPL;
  }
  STDMETHODIMP GetExternal(IDispatch** external) override {
    if (external) *external = nullptr;  // the page's window.external stays empty
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out) *out = nullptr;  // addresses are loaded as they are
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;  // clipboard and drag data pass unchanged
    return S_FALSE;
  }

 private:
  ~Site() override = default;
  HWND window_;
  std::function<bool(const MSG&)> refuses_;
};

}  // namespace

struct WebBrowserHost::Impl : BrowserWindowHandler {
  // The control needs OLE on this thread: initialised by Embed, undone after everything below.
  std::optional<OleScope> ole;
  UniqueWindow window;
  ComRef<IOleObject> object;
  ComRef<IWebBrowser2> browser;
  ComRef<IOleInPlaceActiveObject> active;  // where the page's keyboard accelerators are run
  ComRef<Site> site;
  PageEndEvents pageEnd;
  std::function<void()> ended;  // WatchPageEnd's
  int zoomPercent = 100;        // the page's zoom: the display scale
  bool embedTried = false;

  ~Impl() override {
    pageEnd.Disconnect();
    active.reset();
    if (object) {
      (void)object->Close(OLECLOSE_NOSAVE);  // shutting down: nothing to save or report
      (void)object->SetClientSite(nullptr);
    }
    browser.reset();
    object.reset();
    if (site) site->Detach();
    site.reset();
    DetachWindow(window.get());
    window.reset();  // may already be gone with its parent
  }

  bool Embed() {
    ole.emplace();  // refused (COM already in another mode): the creation below says so
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(object.put()))))
      return false;
    site = ComRef<Site>(new Site(window.get(), [this](const MSG& msg) { return Refuses(msg); }));
    if (FAILED(object->SetClientSite(static_cast<IOleClientSite*>(site.get())))) return false;
    RECT area{};
    (void)GetClientRect(window.get(), &area);
    if (FAILED(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(site.get()), 0,
                              window.get(), &area)))
      return false;
    if (FAILED(object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(browser.put()))))
      return false;
    // The control's own active object hands keys on to whichever page document is showing.
    if (FAILED(object->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(active.put()))))
      active.reset();  // no accelerators: the page still gets its keys through the window procedure
    // Script errors and failed pages must never raise a dialog over the strip.
    (void)browser->put_Silent(VARIANT_TRUE);
    (void)browser->put_RegisterAsDropTarget(VARIANT_FALSE);
    // New windows are refused from the start; each loaded page gets the display's zoom. Without
    // events a page may open a window of the system browser, as before.
    (void)PageEndEvents::Connect(browser.get(), [this] { PageEnded(); }, pageEnd);
    zoomPercent = PixelsAtDpi(100, WindowDpi(window.get()));
    ApplyZoom();
    return true;
  }

  void PageEnded() {
    ApplyZoom();  // a new document starts at the engine's own zoom
    if (ended) ended();
  }

  // Refused before a document exists; PageEnded applies it again.
  void ApplyZoom() {
    if (!browser) return;
    VARIANT percent{};
    percent.vt = VT_I4;
    percent.lVal = zoomPercent;
    (void)browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &percent, nullptr);
  }

  // Whether the page's focus is in a field that takes text; true when it cannot be told, so that
  // typing never loses Backspace.
  bool FocusInEditable() {
    ComRef<IDispatch> dispatch;
    if (!browser || FAILED(browser->get_Document(dispatch.put())) || !dispatch) return true;
    ComRef<IHTMLDocument2> document;
    ComRef<IHTMLElement> element;
    if (FAILED(dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(document.put()))) ||
        FAILED(document->get_activeElement(element.put())) || !element)
      return true;
    ComRef<IHTMLInputElement> input;
    if (SUCCEEDED(element->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(input.put())))) {
      BSTR type = nullptr;
      if (FAILED(input->get_type(&type))) return true;
      const std::wstring t = type ? std::wstring(type, SysStringLen(type)) : std::wstring();
      SysFreeString(type);
      for (const wchar_t* noText : {L"button", L"checkbox", L"radio", L"submit", L"reset", L"image", L"file"})
        if (lstrcmpiW(t.c_str(), noText) == 0) return false;
      return true;
    }
    ComRef<IHTMLTextAreaElement> area;
    if (SUCCEEDED(element->QueryInterface(IID_IHTMLTextAreaElement, reinterpret_cast<void**>(area.put()))))
      return true;
    ComRef<IHTMLElement3> editable;
    VARIANT_BOOL yes = VARIANT_FALSE;
    return SUCCEEDED(element->QueryInterface(__uuidof(IHTMLElement3), reinterpret_cast<void**>(editable.put()))) &&
           SUCCEEDED(editable->get_isContentEditable(&yes)) && yes == VARIANT_TRUE;
  }

  bool Refuses(const MSG& msg) {
    if (msg.message == WM_MOUSEWHEEL) return !PageMayHaveWheel((GET_KEYSTATE_WPARAM(msg.wParam) & MK_CONTROL) != 0);
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    const KeyModifiers modifiers{GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0, GetKeyState(VK_SHIFT) < 0};
    const auto key = static_cast<uint16_t>(msg.wParam);
    // Only the keys the decision may refuse cost a look at the page's focus.
    return !PageMayHaveKey(key, modifiers, true) || (!PageMayHaveKey(key, modifiers, false) && !FocusInEditable());
  }

  void Fit() {
    if (!browser) return;
    RECT area{};
    if (!GetClientRect(window.get(), &area)) return;
    ComRef<IOleInPlaceObject> inPlace;
    if (SUCCEEDED(object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(inPlace.put()))))
      (void)inPlace->SetObjectRects(&area, &area);  // a refused resize keeps the old size
  }

  // Focus given to the strip (Tab from the form) goes on into the page, as a click would take it.
  void FocusPage() {
    if (!browser) return;
    RECT area{};
    (void)GetClientRect(window.get(), &area);  // an empty rectangle is harmless
    // A refusal leaves the focus on the plain strip, where Tab still moves on.
    (void)object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(site.get()), 0, window.get(),
                         &area);
  }

  LRESULT OnBrowserMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_SIZE) Fit();
    if (msg == WM_SETFOCUS) FocusPage();
    return DefWindowProcW(h, msg, wp, lp);
  }
};

WebBrowserHost::WebBrowserHost() : impl_(std::make_unique<Impl>()) {}
WebBrowserHost::~WebBrowserHost() = default;

bool WebBrowserHost::Create(HWND parent, int id, int x, int y, int width, int height) {
  const RECT place{x, y, x + width, y + height};
  impl_->window.reset(CreateBrowserWindow(parent, id, place, true, impl_.get()));
  return static_cast<bool>(impl_->window);
}

bool WebBrowserHost::Embed() {
  if (impl_->browser) return true;
  if (!impl_->window || impl_->embedTried) return false;
  impl_->embedTried = true;  // a control that could not be made is not asked for again
  if (impl_->Embed()) return true;
  // No control: the strip stays a plain area.
  if (impl_->object) (void)impl_->object->SetClientSite(nullptr);
  impl_->active.reset();
  impl_->browser.reset();
  impl_->object.reset();
  return false;
}

bool WebBrowserHost::Navigate2(const std::wstring& url) {
  if (!impl_->browser) return false;
  UniqueVariant address, empty;
  if (!address.SetString(url.c_str())) return false;
  return SUCCEEDED(impl_->browser->Navigate2(address.get(), empty.get(), empty.get(), empty.get(), empty.get()));
}

bool WebBrowserHost::WatchPageEnd(std::function<void()> ended) {
  if (!impl_->browser) return false;
  impl_->ended = std::move(ended);
  return static_cast<bool>(impl_->pageEnd);
}

void WebBrowserHost::ZoomForDpi(int dpi) {
  impl_->zoomPercent = PixelsAtDpi(100, dpi);
  impl_->ApplyZoom();
}

bool WebBrowserHost::TranslateKey(const MSG& msg) {
  const bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
  if ((!key && msg.message != WM_MOUSEWHEEL) || !Holds(msg.hwnd)) return false;
  // The browser's own commands end here, before the page or its accelerators see them.
  if (impl_->Refuses(msg)) return true;
  if (!key || !impl_->active) return false;
  MSG copy = msg;  // the call takes a writable message
  return impl_->active->TranslateAccelerator(&copy) == S_OK;
}

bool WebBrowserHost::Holds(HWND window) const {
  const HWND strip = impl_->window.get();
  return strip && window && (window == strip || IsChild(strip, window));
}

HWND WebBrowserHost::hwnd() const { return impl_->window.get(); }

}  // namespace qr
