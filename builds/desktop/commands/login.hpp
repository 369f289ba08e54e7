// Sign-in and sign-out.
#pragma once

#include <string>

namespace tovran {

class Printer;

// Trades e-mail and password (from the flags, else typed at the prompts)
// for an access token and keeps it in the session file.
void handleLogin(Printer& out, const std::string& apiBase, const std::string& email,
                 const std::string& password);

// Removes the session file.
void handleLogout(Printer& out);

}  // namespace tovran
