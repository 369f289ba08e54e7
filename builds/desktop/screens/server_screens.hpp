// What the server list prints: the service table, row by row, and the
// built-in offline table.
#pragma once

#include <concepts>
#include <cstddef>
#include <string_view>

#include "account_service/replies.hpp"
#include "common/screen_text.hpp"
#include "common/text.hpp"

namespace tovran::screens {

// "Querying global edge fleet from: URL ..." and an empty line.
ScreenText serversQuery(std::string_view url);
// No response at all: the warning line that comes before the offline table.
ScreenText offlineWarning();
ScreenText offlineTable();
// Header and separator of the service table.
ScreenText serviceTableHeader();
// Writes one row of the service table straight into `out`: a ScreenText,
// or whatever else takes the program's own text with own(), outside values
// with outside(), spaces() and number() (the servers command's held rows).
// Where `out` also offers room(most) and commit(end) (room for printed text
// written in place, or nullptr), the row is written there in one pass.
// Columns are padded by code points, never cut.
template <class Out>
void appendServerRow(Out& out, const account_service::Server& server);
// The hint after the service table.
ScreenText connectHint();

namespace detail {

// Spaces that pad `count` code points to `width`.
inline std::size_t paddingTo(std::size_t count, std::size_t width) {
  return count < width ? width - count : 0;
}

// The most bytes writeServerRow writes for `server`, with the slack its
// copies may write past the row's end.
std::size_t mostOfServerRow(const account_service::Server& server);
// The row of `server`, as appendServerRow writes it, at `at`, with room
// for mostOfServerRow(server) bytes: where it ends.
char* writeServerRow(char* at, const account_service::Server& server);

}  // namespace detail

template <class Out>
void appendServerRow(Out& out, const account_service::Server& server) {
  using detail::paddingTo;
  using text::codePointCount;
  if constexpr (requires(std::size_t most, const char* end) {
                  { out.room(most) } -> std::same_as<char*>;
                  out.commit(end);
                }) {
    if (char* at = out.room(detail::mostOfServerRow(server))) {
      out.commit(detail::writeServerRow(at, server));
      return;
    }
  }
  out.outside(server.ID);
  out.spaces(paddingTo(codePointCount(server.ID), 12));
  out.own(" ");
  if (server.Flag.empty()) {
    out.own("\U0001F310");
  } else {
    out.outside(server.Flag);
  }
  out.own(" ");
  // The location is "country - city", padded as one text (an ASCII
  // separator ends any UTF-8 sequence, so the counts add up).
  out.outside(server.Country);
  out.own(" - ");
  out.outside(server.City);
  out.spaces(paddingTo(codePointCount(server.Country) + 3 + codePointCount(server.City), 22));
  out.own(" ");
  out.outside(server.Host);
  out.spaces(paddingTo(codePointCount(server.Host), 26));
  out.own(" ");
  out.number(server.BasePingMs);
  out.own(" ms     ");
  out.number(server.CurrentLoad);
  out.own("%\n");
}

}  // namespace tovran::screens
