#include "core/listing_tail.hpp"

#include "core/failure.hpp"

namespace korva {

namespace {

constexpr std::size_t kKept = 4096;  // bytes of the listing kept

}  // namespace

void ListingTail::keep(const char* s, std::size_t n) {
  tail_.append(s, n);
  if (tail_.size() > 2 * kKept) tail_.erase(0, tail_.size() - kKept);
}

ListingTail::int_type ListingTail::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  keep(&c, 1);
  return out_->sputc(c);
}

std::streamsize ListingTail::xsputn(const char* s, std::streamsize n) {
  keep(s, static_cast<std::size_t>(n));
  return out_->sputn(s, n);
}

int ListingTail::sync() { return out_->pubsync(); }

std::string ListingTail::last_message() const { return message_summary(tail_); }

}  // namespace korva
