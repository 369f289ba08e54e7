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

// The answer's status, its body gathered whole into `body`.
Result<long> perform(std::string_view apiBase, Operation operation, std::string_view accessToken,
                     std::string jsonBody, WholeBody& body) {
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
  WholeBody body;
  auto status = perform(apiBase, Operation::Profile, accessToken, {}, body);
  if (!status) return fail(status.error());
  return readProfile(status.value(), body.text());
}

Result<ServerListReply> fetchServerList(std::string_view apiBase) {
  WholeBody body;
  auto status = perform(apiBase, Operation::ServerList, {}, {}, body);
  if (!status) return fail(status.error());
  return readServerList(status.value(), body.takeText());
}

Result<TunnelSessionReply> requestTunnelSession(std::string_view apiBase,
                                                std::string_view accessToken,
                                                std::string_view nodeId,
                                                std::string_view protocol) {
  WholeBody body;
  auto status = perform(
      apiBase, Operation::TunnelSession, accessToken,
      json::writeObject({{"protocol", std::string(protocol)}, {"serverId", std::string(nodeId)}}),
      body);
  if (!status) return fail(status.error());
  return readTunnelSession(status.value(), body.text());
}

SignInReply readSignIn(long status, std::string body) {
  SignInReply reply;
  reply.status = status;
  reply.decoded = json::decode(body, reply.login).ok();
  reply.body = std::move(body);
  return reply;
}

ProfileReply readProfile(long status, std::string_view body) {
  ProfileReply reply;
  reply.status = status;
  reply.decoded = json::decode(body, reply.profile).ok();
  return reply;
}

ServerListReply readServerList(long status, std::string body) {
  return ServerListReply{status, ServerEntries(std::move(body))};
}

TunnelSessionReply readTunnelSession(long status, std::string_view body) {
  TunnelSessionReply reply;
  reply.status = status;
  if (reply.status == 403) {
    (void)json::decode(body, reply.denial);
  } else {
    (void)json::decode(body, reply.session);
  }
  return reply;
}

}  // namespace tovran::account_service
