// The account service's four operations, by name. Each one builds its URL
// from the API base and one table of method, path, time-out and whether
// the access token goes along, makes one HTTP call with a client of its
// own, and hands back what the handler decides on: the status of the
// response and its body decoded into the operation's reply record (for
// the server list, whether its servers, handed out as they arrived, are a
// usable list). The body is decoded as it arrives; only sign-in gathers
// it too, for its failure text. The records are in replies.hpp. A call
// that got no whole answer is the error of the result.
#pragma once

#include <string>
#include <string_view>

#include "account_service/replies.hpp"
#include "account_service/server_list_reading.hpp"
#include "common/result.hpp"

namespace tovran::account_service {

enum class Operation { SignIn, Profile, ServerList, TunnelSession };

// The request URL of `operation`: the API base followed by its path. The
// lines that announce a request print this same URL.
std::string operationUrl(std::string_view apiBase, Operation operation);

// In every reply below, a body that is not well-formed JSON leaves the
// record with its default values; a well-formed one fills what it holds,
// members of the wrong type excepted.

struct SignInReply {
  long status = 0;
  LoginResponse login;
  bool decoded = false;  // well-formed, and every member of the right type
  std::string body;      // as received, for a refusal that names no reason
};

// POST /auth/login with {"email","password"}; no token; 10 s.
Result<SignInReply> requestSignIn(std::string_view apiBase, std::string_view email,
                                  std::string_view password);

struct ProfileReply {
  long status = 0;
  UserProfileResponse profile;
  bool decoded = false;  // well-formed, and every member of the right type
};

// GET /user/profile with the token; 8 s.
Result<ProfileReply> fetchProfile(std::string_view apiBase, std::string_view accessToken);

// GET /servers without a token; 8 s. Each server of every list in the
// answer goes to `each` as soon as it has arrived, and `restart` says when
// what was handed out is void (server_list_reading.hpp). What was handed
// out counts only when the result is a reply whose `listed` is true: a
// call that fails may have handed out servers before it failed. Once
// `refused` gives a cause, the call stops and fails with it.
Result<ServerListReply> fetchServerList(std::string_view apiBase, EachServer each,
                                        ServersVoid restart, ServersRefused refused = nullptr);

struct TunnelSessionReply {
  long status = 0;
  // A refusal (status 403) carries a denial; any other answer a session.
  // Only the one that matches the status is decoded; the other stays empty.
  SessionResponse session;
  DenialResponse denial;
};

// POST /vpn/session with {"protocol","serverId"}, the token when there is
// one; 10 s.
Result<TunnelSessionReply> requestTunnelSession(std::string_view apiBase,
                                                std::string_view accessToken,
                                                std::string_view nodeId, std::string_view protocol);

// Whether `token` can go back to the service as the access token: a
// value that may stand in a header field (no line break or other
// control byte). Login keeps no session whose token could not be sent.
bool tokenCanBeSent(std::string_view token);

// How each operation reads an answer (its status and decoded body, here
// in one piece) into its reply; the same readings take the body piece by
// piece as it arrives.
SignInReply readSignIn(long status, std::string body);
ProfileReply readProfile(long status, std::string_view body);
TunnelSessionReply readTunnelSession(long status, std::string_view body);

}  // namespace tovran::account_service
