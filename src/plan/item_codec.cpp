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
    if (!v.empty()) out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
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
    if (n == 0) return;  // an empty vector has no storage to copy to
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

// The fields of each result in their order, for writing and reading alike.
template <class IO, class Item>
void fields(IO& io, Item& item) {
  if constexpr (std::is_same_v<std::remove_const_t<Item>, MapItem>) {
    io.pod(item.w);
    io.vec(item.points.events);
    io.pod(item.points.points);
    io.pod(item.points.unusable);
    io.vec(item.found.events);
    io.pod(item.found.points);
    io.pod(item.found.unusable);
  } else {
    io.pod(item.hkl);
    io.str(item.status);
    io.pod(item.d);
    io.pod(item.f);
    io.pod(item.primary);
    io.pod(item.threshold);
    io.pod(item.events);
    io.vec(item.blocking);
    io.pod(item.all_kept);
    io.vec(item.free.windows);
    io.pod(item.free.free);
    optional_pod(io, item.free.widest);
    optional_pod(io, item.free.least);
    io.pod(item.unusable);
  }
}

template <class Item>
std::string encoded(const Item& item) {
  Writer w;
  fields(w, item);
  return std::move(w.out);
}

template <class Item>
void decoded(std::string_view bytes, Item& item) {
  Reader r{bytes};
  fields(r, item);
  r.end();
}

}  // namespace

std::string encode(const MapItem& item) { return encoded(item); }
std::string encode(const ReflectionWindows& r) { return encoded(r); }
void decode(std::string_view bytes, MapItem& item) { decoded(bytes, item); }
void decode(std::string_view bytes, ReflectionWindows& r) { decoded(bytes, r); }

}  // namespace korva::plan
