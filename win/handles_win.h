// Move-only owners of Win32 resources and COM references: one template, one typedef per release
// function, so every acquire has exactly one place that gives it back.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <utility>

namespace qr {

// Owns a value of type T released by `Release`; `Null` is the value that owns nothing. Release
// results are dropped on purpose: a failed close leaves nothing an owner could retry.
template <typename T, auto Release, T Null = T{}>
class UniqueAny {
 public:
  UniqueAny() = default;
  explicit UniqueAny(T value) noexcept : value_(value) {}
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  UniqueAny(UniqueAny&& other) noexcept : value_(std::exchange(other.value_, Null)) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, Null));
    return *this;
  }
  ~UniqueAny() { reset(); }

  T get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Null; }
  void reset(T value = Null) noexcept {
    if (value_ != Null) (void)Release(value_);
    value_ = value;
  }
  T release() noexcept { return std::exchange(value_, Null); }

 private:
  T value_ = Null;
};

namespace release {
inline int ScreenDc(HDC dc) { return ReleaseDC(nullptr, dc); }
inline BOOL GdiObject(HGDIOBJ object) { return DeleteObject(object); }  // never a selected or stock one
}  // namespace release

using UniqueHandle = UniqueAny<HANDLE, CloseHandle>;
using UniqueFont = UniqueAny<HGDIOBJ, release::GdiObject>;
using UniqueWindow = UniqueAny<HWND, DestroyWindow>;  // gone already is fine
using UniqueScreenDc = UniqueAny<HDC, release::ScreenDc>;
using UniqueModule = UniqueAny<HMODULE, FreeLibrary>;
using UniqueMenu = UniqueAny<HMENU, DestroyMenu>;  // never one still shown

// One COM reference.
template <typename I>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(I* adopted) noexcept : p_(adopted) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~ComRef() { reset(); }

  I* get() const noexcept { return p_; }
  I* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  I** put() noexcept {
    reset();
    return &p_;
  }
  void reset() noexcept {
    if (p_) (void)std::exchange(p_, nullptr)->Release();  // the count is of no use to us
  }

 private:
  I* p_ = nullptr;
};

// A VARIANT cleared when it goes (frees a BSTR or drops a reference it holds).
class UniqueVariant {
 public:
  UniqueVariant() noexcept { VariantInit(&v_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  ~UniqueVariant() { (void)VariantClear(&v_); }  // fails only for types we never store
  // A BSTR copy of `text`; false when out of memory (the variant stays empty).
  bool SetString(const wchar_t* text) noexcept {
    (void)VariantClear(&v_);
    BSTR copy = SysAllocString(text);
    if (!copy) return false;
    v_.vt = VT_BSTR;
    v_.bstrVal = copy;
    return true;
  }
  VARIANT* get() noexcept { return &v_; }

 private:
  VARIANT v_;
};

// The thread's OLE initialisation, undone when it goes if it succeeded.
class OleScope {
 public:
  OleScope() noexcept : result_(OleInitialize(nullptr)) {}
  OleScope(const OleScope&) = delete;
  OleScope& operator=(const OleScope&) = delete;
  ~OleScope() {
    if (SUCCEEDED(result_)) OleUninitialize();
  }

 private:
  HRESULT result_;
};

}  // namespace qr
