#pragma once
// Owning handles for GLib and GObject references. Internal to the platform layer.
#include <glib-object.h>

#include <utility>

namespace vlx::platform {

// Holds one strong reference to a GObject (or anything released with g_object_unref).
template <typename T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller already owns (a "transfer full" return value).
  static GRef adopt(T* p) {
    GRef r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static GRef retain(T* p) {
    if (p) g_object_ref(p);
    return adopt(p);
  }
  GRef(const GRef& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GRef& operator=(GRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GRef() {
    if (p_) g_object_unref(p_);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* release() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

// Frees a g_malloc'd string on scope exit.
class GStr {
 public:
  explicit GStr(gchar* s = nullptr) : s_(s) {}
  GStr(const GStr&) = delete;
  GStr& operator=(const GStr&) = delete;
  ~GStr() { g_free(s_); }
  const gchar* get() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  gchar* s_;
};

class GErrorHolder {
 public:
  GErrorHolder() = default;
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  ~GErrorHolder() {
    if (e_) g_error_free(e_);
  }
  GError** out() { return &e_; }
  GError* get() const { return e_; }
  const char* message() const { return e_ ? e_->message : ""; }
  explicit operator bool() const { return e_ != nullptr; }

 private:
  GError* e_ = nullptr;
};

}  // namespace vlx::platform
