#include "account_service/account_service.hpp"

#include <array>
#include <utility>

#include "account_service/whole_body.hpp"
#include "json/binding.hpp"
#include "json/writer.hpp"

namespace tovran::account_service {

namespace {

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

const OperationRow& rowOf(Operation operation) {
  for (const OperationRow& row : kOperations) {
    if (row.operation == operation) return row;
  }
  return kOperations.front();  // unreachable: every operation has a row
}

// The answer's status; its body went to `body` as it arrived.
Result<long> perform(std::string_view apiBase, Operation operation, std::string_view accessToken,
                     std::string jsonBody, BodySink& body) {
  const OperationRow& row = rowOf(operation);
  HttpRequest request;
  request.method = row.method;
  request.url = operationUrl(apiBase, operation);
  request.jsonBody = std::move(jsonBody);
  request.timeoutMs = row.timeoutMs;
  if (row.carriesToken) request.bearerToken = accessToken;
  request.redirectsKeepToOrigin = row.keepsToOrigin;
  return httpCall(request, body);
}

// A body decoded into a profile as it arrives.
class ProfileReading final : public BodySink {
 public:
  void start(long status) override { status_ = status; }
  bool take(std::string_view decoded) override {
    decoder_.feed(decoded);
    return true;  // a body that does not decode is still an answer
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
  bool take(std::string_view decoded) override {
    if (status_ == 403) {
      denial_.feed(decoded);
    } else {
      session_.feed(decoded);
    }
    return true;
  }
  TunnelSessionReply finish() {
    TunnelSessionReply reply;
    reply.status = status_;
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
  url += rowOf(operation).path;
  return url;
}

Result<SignInReply> requestSignIn(std::string_view apiBase, std::string_view email,
                                  std::string_view password) {
  WholeBody body;
  auto status = perform(
      apiBase, Operation::SignIn, {},
      json::writeObject({{"email", std::string(email)}, {"password", std::string(password)}}),
      body);
  if (!status) return fail(status.error());
  return readSignIn(status.value(), body.takeText());
}

Result<ProfileReply> fetchProfile(std::string_view apiBase, std::string_view accessToken) {
  ProfileReading reading;
  auto status = perform(apiBase, Operation::Profile, accessToken, {}, reading);
  if (!status) return fail(status.error());
  return reading.finish();
}

Result<ServerListReply> fetchServerList(std::string_view apiBase, EachServer each,
                                        ServersVoid restart, ServersRefused refused) {
  ServerListReading reading(std::move(each), std::move(restart), std::move(refused));
  auto status = perform(apiBase, Operation::ServerList, {}, {}, reading);
  if (!status) return fail(status.error());
  return reading.finish();
}

Result<TunnelSessionReply> requestTunnelSession(std::string_view apiBase,
                                                std::string_view accessToken,
                                                std::string_view nodeId,
                                                std::string_view protocol) {
  TunnelSessionReading reading;
  auto status = perform(
      apiBase, Operation::TunnelSession, accessToken,
      json::writeObject({{"protocol", std::string(protocol)}, {"serverId", std::string(nodeId)}}),
      reading);
  if (!status) return fail(status.error());
  return reading.finish();
}

SignInReply readSignIn(long status, std::string body) {
  SignInReply reply;
  reply.status = status;
  reply.decoded = json::decode(body, reply.login).ok();
  reply.body = std::move(body);
  return reply;
}

ProfileReply readProfile(long status, std::string_view body) {
  ProfileReading reading;
  reading.start(status);
  reading.take(body);
  return reading.finish();
}

TunnelSessionReply readTunnelSession(long status, std::string_view body) {
  TunnelSessionReading reading;
  reading.start(status);
  reading.take(body);
  return reading.finish();
}

}  // namespace tovran::account_service
