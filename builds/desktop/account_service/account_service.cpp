/*
 * Carries out each account operation as one HTTP call whose fixed settings come from a constant
 * table, and turns the answer into a typed reply. An entry point creates a reading, lets perform()
 * feed it the status and then the body pieces, and asks it for the reply only after perform()
 * reports success. A failed call therefore returns its error and drops whatever the reading had
 * taken. The functions that read a status and body already in hand share the same decoding without
 * making a call.
 */
#include "account_service/account_service.hpp"

#include <array>
#include <utility>

#include "http/header_value.hpp"
#include "http/http_call.hpp"
#include "http/whole_body.hpp"
#include "json/binding.hpp"
#include "json/writer.hpp"

namespace tovran::account_service {

using http::BodySink;
using http::Method;

namespace {

// The path views point at string literals, so they stay valid for the whole run. A new operation
// needs an enumerator, a row here and a larger array size.
struct OperationRow {
  Operation operation;
  Method method;
  std::string_view path;
  long timeoutMs;
  bool carriesToken;   // "Authorization: Bearer <token>" whenever a token is held
  bool keepsToOrigin;  // redirects followed only to the request's own origin
};

// Sign-in keeps to its origin: its body holds the password.
constexpr std::array<OperationRow, 4> kOperations{{
    {Operation::SignIn, Method::Post, "/auth/login", 10000, false, true},
    {Operation::Profile, Method::Get, "/user/profile", 8000, true, false},
    {Operation::ServerList, Method::Get, "/servers", 8000, false, false},
    {Operation::TunnelSession, Method::Post, "/vpn/session", 10000, true, false},
}};

// Searches by the operation field, so the order of the rows need not match the enum. The reference
// points into the constant table and never dangles. An enumerator added without a row would still
// compile and take the first row's method, path and time-out.
const OperationRow& rowOf(Operation operation) {
  for (const OperationRow& row : kOperations) {
    if (row.operation == operation) return row;
  }
  return kOperations.front();  // unreachable: every operation has a row
}

// Nothing once the answer arrived whole: its status and its body went to
// `body` as they arrived.
Result<void> perform(std::string_view apiBase, Operation operation, std::string_view accessToken,
                     std::string jsonBody, BodySink& body) {
  const OperationRow& row = rowOf(operation);
  http::HttpRequest request;
  request.method = row.method;
  request.url = operationUrl(apiBase, operation);
  request.jsonBody = std::move(jsonBody);
  request.timeoutMs = row.timeoutMs;
  // The table decides, not the caller: for a row without the flag, a token passed in is ignored
  // and the request's field keeps its default.
  if (row.carriesToken) request.bearerToken = accessToken;
  request.redirects =
      row.keepsToOrigin ? http::RedirectRule::KeepToOrigin : http::RedirectRule::AnyOrigin;
  return http::httpCall(request, body);
}

// A sign-in's body gathered whole (for the text of a refusal that names
// no reason), and its status.
class SignInReading final : public BodySink {
 public:
  void start(long status) override {
    status_ = status;
    // The gathered body is started with the status as well, and take() passes on its result for
    // each piece, where the profile and session readings report success whatever the decoder says.
    body_.start(status);
  }
  Result<void> take(std::string_view decoded) override { return body_.take(decoded); }
  long status() const { return status_; }
  std::string takeText() { return body_.takeText(); }

 private:
  long status_ = 0;
  http::WholeBody body_;
};

// A body decoded into a profile as it arrives.
class ProfileReading final : public BodySink {
 public:
  void start(long status) override { status_ = status; }
  Result<void> take(std::string_view decoded) override {
    // The decoder's verdict is ignored here so that a malformed body does not end the transfer;
    // finish() reports it through the decoded flag.
    decoder_.feed(decoded);
    return {};  // a body that does not decode is still an answer
  }
  ProfileReply finish() {
    ProfileReply reply;
    reply.status = status_;
    reply.decoded = decoder_.finish(reply.profile).ok();
    return reply;
  }

 private:
  long status_ = 0;
  json::Decoder<UserProfileResponse> decoder_;
};

// A body decoded as it arrives into the record its status calls for: a
// denial for a refusal (403), a session for any other.
class TunnelSessionReading final : public BodySink {
 public:
  void start(long status) override { status_ = status; }
  Result<void> take(std::string_view decoded) override {
    // The choice rests on the status stored by start(), which must come before the first piece.
    // Before that status_ is 0, and even a refusal's bytes would go to the session decoder.
    if (status_ == 403) {
      denial_.feed(decoded);
    } else {
      session_.feed(decoded);
    }
    return {};
  }
  TunnelSessionReply finish() {
    TunnelSessionReply reply;
    reply.status = status_;
    // Must test the same status as take(), or it would finish a decoder that was fed nothing. The
    // reply has no decoded flag, so the outcome of decoding is dropped and callers have the status
    // and the record to go by.
    if (status_ == 403) {
      (void)denial_.finish(reply.denial);
    } else {
      (void)session_.finish(reply.session);
    }
    return reply;
  }

 private:
  long status_ = 0;
  json::Decoder<SessionResponse> session_;
  json::Decoder<DenialResponse> denial_;
};

}  // namespace

std::string operationUrl(std::string_view apiBase, Operation operation) {
  std::string url(apiBase);
  // Joined as plain text: every path begins with a slash, so a base ending in "/v1" gives
  // "/v1/servers", while one ending in "/v1/" would give "/v1//servers".
  url += rowOf(operation).path;
  return url;
}

Result<SignInReply> requestSignIn(std::string_view apiBase, std::string_view email,
                                  std::string_view password) {
  SignInReading reading;
  const Result<void> called = perform(
      apiBase, Operation::SignIn, {},
      json::writeObject({{"email", std::string(email)}, {"password", std::string(password)}}),
      reading);
  if (!called) return fail(called.error());
  // The two arguments may be evaluated in either order, which is harmless because the status and
  // the text are separate members.
  return readSignIn(reading.status(), reading.takeText());
}

Result<ProfileReply> fetchProfile(std::string_view apiBase, std::string_view accessToken) {
  ProfileReading reading;
  const Result<void> called = perform(apiBase, Operation::Profile, accessToken, {}, reading);
  if (!called) return fail(called.error());
  return reading.finish();
}

Result<ServerListReply> fetchServerList(std::string_view apiBase, EachServer each,
                                        ServersVoid restart, ServersRefused refused) {
  ServerListReading reading(std::move(each), std::move(restart), std::move(refused));
  const Result<void> called = perform(apiBase, Operation::ServerList, {}, {}, reading);
  // Servers may already have gone to the callback by now, so the caller must discard them on this
  // error.
  if (!called) return fail(called.error());
  return reading.finish();
}

Result<TunnelSessionReply> requestTunnelSession(std::string_view apiBase,
                                                std::string_view accessToken,
                                                std::string_view nodeId,
                                                std::string_view protocol) {
  TunnelSessionReading reading;
  const Result<void> called = perform(
      apiBase, Operation::TunnelSession, accessToken,
      json::writeObject({{"protocol", std::string(protocol)}, {"serverId", std::string(nodeId)}}),
      reading);
  if (!called) return fail(called.error());
  return reading.finish();
}

bool tokenCanBeSent(std::string_view token) {
  return http::mayStandInHeaderValue(token);
}

SignInReply readSignIn(long status, std::string body) {
  SignInReply reply;
  reply.status = status;
  // Decoding has to come before the move below, which gives the text away to the reply.
  reply.decoded = json::decode(body, reply.login).ok();
  reply.body = std::move(body);
  return reply;
}

ProfileReply readProfile(long status, std::string_view body) {
  ProfileReading reading;
  // Follows the order of a live call, start, take, finish, with the whole body as a single piece.
  reading.start(status);
  (void)reading.take(body);
  return reading.finish();
}

TunnelSessionReply readTunnelSession(long status, std::string_view body) {
  TunnelSessionReading reading;
  reading.start(status);
  (void)reading.take(body);
  return reading.finish();
}

}  // namespace tovran::account_service
