#include "plan/item_codec.hpp"

#include <cstring>
#include <type_traits>

#include "plan/planning_run.hpp"

namespace korva::plan {

namespace {

struct Writer {
  std::string out;
  template <class T>
  void pod(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  template <class T>
  void vec(const std::vector<T>& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    pod(v.size());
    out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
  }
  void str(const std::string& s) {
    pod(s.size());
    out.append(s);
  }
};

struct Reader {
  std::string_view in;
  void take(void* to, std::size_t n) {
    if (n > in.size()) throw PlanError("a stored result is cut short");
    std::memcpy(to, in.data(), n);
    in.remove_prefix(n);
  }
  template <class T>
  void pod(T& v) {
    take(&v, sizeof v);
  }
  template <class T>
  void vec(std::vector<T>& v) {
    std::size_t n = 0;
    pod(n);
    if (n > in.size() / sizeof(T)) throw PlanError("a stored result is cut short");
    v.resize(n);
    take(v.data(), n * sizeof(T));
  }
  void str(std::string& s) {
    std::size_t n = 0;
    pod(n);
    if (n > in.size()) throw PlanError("a stored result is cut short");
    s.assign(in.substr(0, n));
    in.remove_prefix(n);
  }
  void end() const {
    if (!in.empty()) throw PlanError("a stored result has bytes beyond its end");
  }
};

template <class T>
void optional_pod(Writer& w, const std::optional<T>& v) {
  w.pod(v.has_value());
  if (v) w.pod(*v);
}

template <class T>
void optional_pod(Reader& r, std::optional<T>& v) {
  bool has = false;
  r.pod(has);
  v.reset();
  if (has) {
    T x{};
    r.pod(x);
    v = x;
  }
}

}  // namespace

std::string encode(const MapItem& item) {
  Writer w;
  w.pod(item.w);
  w.vec(item.found.events);
  w.pod(item.found.points);
  w.pod(item.found.unusable);
  return std::move(w.out);
}

void decode(std::string_view bytes, MapItem& item) {
  Reader r{bytes};
  r.pod(item.w);
  r.vec(item.found.events);
  r.pod(item.found.points);
  r.pod(item.found.unusable);
  r.end();
}

std::string encode(const ReflectionWindows& x) {
  Writer w;
  w.pod(x.hkl);
  w.str(x.status);
  w.pod(x.d);
  w.pod(x.f);
  w.pod(x.primary);
  w.pod(x.threshold);
  w.pod(x.events);
  w.vec(x.blocking);
  w.pod(x.all_kept);
  w.vec(x.free.windows);
  w.pod(x.free.free);
  optional_pod(w, x.free.widest);
  optional_pod(w, x.free.least);
  w.pod(x.unusable);
  return std::move(w.out);
}

void decode(std::string_view bytes, ReflectionWindows& x) {
  Reader r{bytes};
  r.pod(x.hkl);
  r.str(x.status);
  r.pod(x.d);
  r.pod(x.f);
  r.pod(x.primary);
  r.pod(x.threshold);
  r.pod(x.events);
  r.vec(x.blocking);
  r.pod(x.all_kept);
  r.vec(x.free.windows);
  r.pod(x.free.free);
  optional_pod(r, x.free.widest);
  optional_pod(r, x.free.least);
  r.pod(x.unusable);
  r.end();
}

}  // namespace korva::plan
