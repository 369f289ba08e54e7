#include "commands/login.hpp"

#include <unistd.h>

#include <optional>
#include <utility>

#include "account_service/account_service.hpp"
#include "common/printer.hpp"
#include "common/text.hpp"
#include "platform/terminal/hidden_line.hpp"
#include "platform/terminal/line_reader.hpp"
#include "screens/login_screens.hpp"
#include "session/session.hpp"

namespace tovran {

namespace {

// The password line, read with echo off when standard input is a terminal.
Result<std::string, LineTooLong> readPassword(Printer& out, LineReader& reader) {
  HiddenLine hidden = readHiddenLine(reader, STDIN_FILENO);
  if (hidden.echoWasOff) out.print(screens::hiddenAnswerEnd());
  return std::move(hidden.line);
}

// The value of a flag, else the typed answer to its prompt without the
// white space around it; nullopt when the answer is too long.
std::optional<std::string> credential(Printer& out, const std::string& flagValue,
                                      const ScreenText& question, LineReader& reader, bool secret) {
  if (!flagValue.empty()) return flagValue;
  out.print(question);
  out.flush();
  const Result<std::string, LineTooLong> line =
      secret ? readPassword(out, reader) : reader.readLine();
  if (!line) return std::nullopt;
  return std::string(text::trimSpace(line.value()));
}

// What a refused sign-in reports: the service's error, else its message,
// else the whole body.
std::string_view failureText(const account_service::LoginResponse& reply, std::string_view body) {
  if (!reply.Error.empty()) return reply.Error;
  if (!reply.Message.empty()) return reply.Message;
  return body;
}

}  // namespace

void handleLogin(Printer& out, const std::string& apiBase, const std::string& email,
                 const std::string& password) {
  LineReader reader(STDIN_FILENO);
  const std::optional<std::string> typedEmail =
      credential(out, email, screens::emailPrompt(), reader, false);
  const std::optional<std::string> typedPassword =
      typedEmail ? credential(out, password, screens::passwordPrompt(), reader, true)
                 : std::nullopt;
  if (!typedEmail || !typedPassword) {
    out.print(screens::inputLineTooLong(LineReader::kMaxLineBytes));
    return;
  }
  const std::string& userEmail = *typedEmail;
  const std::string& userPassword = *typedPassword;
  if (userEmail.empty() || userPassword.empty()) {
    out.print(screens::emptyCredentials());
    return;
  }

  using account_service::Operation;
  out.print(screens::authenticating(account_service::operationUrl(apiBase, Operation::SignIn)));
  out.flush();
  auto answer = account_service::requestSignIn(apiBase, userEmail, userPassword);
  if (!answer) {
    out.print(screens::loginConnectionFailure(answer.error()));
    return;
  }

  account_service::LoginResponse& reply = answer->login;
  if (!answer->decoded || answer->status != 200) {
    out.print(screens::authenticationFailed(failureText(reply, answer->body)));
    return;
  }
  if (reply.Tokens.AccessToken.empty()) {
    out.print(screens::noAccessToken());
    return;
  }
  // A token that no request could carry is no sign-in: the session that
  // is there stays.
  if (!account_service::tokenCanBeSent(reply.Tokens.AccessToken)) {
    out.print(screens::unsendableAccessToken());
    return;
  }

  // The body was kept for a refusal's text only; the record's values move
  // on into the session and what is printed, each held once.
  std::string().swap(answer->body);
  LocalSession session;
  session.AccessToken = std::move(reply.Tokens.AccessToken);
  session.UserEmail = userEmail;
  session.UserName = std::move(reply.User.Name);
  session.Plan = std::move(reply.User.Plan);
  session.SavedAt = localNow();
  const Result<void> saved = saveSession(session);
  if (!saved) out.print(screens::sessionSaveWarning(saved.error()));
  out.print(screens::loginSuccess(session.UserName, userEmail, session.Plan, getSessionFilePath(),
                                  saved.ok()));
}

void handleLogout(Printer& out) {
  const Result<void> removed = removeSession();
  out.print(removed ? screens::loggedOut() : screens::sessionNotCleared(removed.error()));
}

}  // namespace tovran
