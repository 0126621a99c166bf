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
  void flag(bool b) { out.push_back(b ? '\1' : '\0'); }
};

struct Reader {
  std::string_view in;
  // Bytes that are not a whole result: a failure of the items' results.
  static Failure bad(const char* why) { return Failure(Phase::kPasses, {}, why); }
  void take(void* to, std::size_t n) {
    if (n > in.size()) throw bad("a stored result is cut short");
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
    if (n > in.size() / sizeof(T)) throw bad("a stored result is cut short");
    v.resize(n);
    take(v.data(), n * sizeof(T));
  }
  void str(std::string& s) {
    std::size_t n = 0;
    pod(n);
    if (n > in.size()) throw bad("a stored result is cut short");
    s.assign(in.substr(0, n));
    in.remove_prefix(n);
  }
  // A bool is one byte, 0 or 1: any other value is no bool, and reading it
  // as one would be undefined.
  void flag(bool& b) {
    unsigned char c = 0;
    take(&c, 1);
    if (c > 1) throw bad("a stored result has a flag that is neither 0 nor 1");
    b = c == 1;
  }
  void end() const {
    if (!in.empty()) throw bad("a stored result has bytes beyond its end");
  }
};

// The members of the structs written whole or in vectors are numbers only,
// without padding between them: their bytes are their values.
static_assert(sizeof(MapPoint) == 8 * 4 && sizeof(TurnEvent) == 16 * 4);
static_assert(sizeof(Blocking) == 2 * 4 && sizeof(PsiWindow) == 2 * 8);

// An optional value: its flag, then the value's fields.
template <class T, class Fields>
void optional_fields(Writer& w, const std::optional<T>& v, const Fields& f) {
  w.flag(v.has_value());
  if (v) f(w, *v);
}

template <class T, class Fields>
void optional_fields(Reader& r, std::optional<T>& v, const Fields& f) {
  bool has = false;
  r.flag(has);
  v.reset();
  if (has) f(r, v.emplace());
}

// The fields of each result in their order, for writing and reading alike;
// a struct with a flag or padding field by field.
template <class IO, class Item>
void fields(IO& io, Item& item) {
  if constexpr (std::is_same_v<std::remove_const_t<Item>, MapItem>) {
    io.pod(item.w.lambda);
    io.pod(item.w.energy);
    io.pod(item.w.primary);
    io.flag(item.w.reached);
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
    io.flag(item.all_kept);
    io.vec(item.free.windows);
    io.pod(item.free.free);
    optional_fields(io, item.free.widest, [](IO& o, auto& w) { o.pod(w); });
    optional_fields(io, item.free.least, [](IO& o, auto& l) {
      o.pod(l.psi);
      o.pod(l.size);
    });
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
