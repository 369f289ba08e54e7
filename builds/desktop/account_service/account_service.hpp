// The account service's four operations, by name. Each one builds its URL
// from the API base and one table of method, path, time-out and whether
// the access token goes along, and makes one HTTP call with a client of its
// own. The records their answers decode into are in replies.hpp.
#pragma once

#include <string>
#include <string_view>

#include "account_service/http_call.hpp"
#include "common/result.hpp"

namespace tovran::account_service {

enum class Operation { SignIn, Profile, ServerList, TunnelSession };

// The request URL of `operation`: the API base followed by its path. The
// lines that announce a request print this same URL.
std::string operationUrl(std::string_view apiBase, Operation operation);

// POST /auth/login with {"email","password"}; no token; 10 s.
Result<HttpResponse> signIn(std::string_view apiBase, std::string_view email,
                            std::string_view password);

// GET /user/profile with the token; 8 s.
Result<HttpResponse> fetchProfile(std::string_view apiBase, std::string_view accessToken);

// GET /servers without a token; 8 s.
Result<HttpResponse> fetchServerList(std::string_view apiBase);

// POST /vpn/session with {"protocol","serverId"}, the token when there is
// one; 10 s.
Result<HttpResponse> requestTunnelSession(std::string_view apiBase, std::string_view accessToken,
                                          std::string_view nodeId, std::string_view protocol);

}  // namespace tovran::account_service
