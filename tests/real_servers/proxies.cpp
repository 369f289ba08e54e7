/*
 * Starts two real proxies on loopback ports, each from a configuration written for it, and hands
 * back their logs as text. Both constructors check for the program, make the directory, write the
 * configuration and start the server in the foreground; a failed step leaves its text in the error
 * and skips the rest. Squid's password file has to exist before its start, as the configuration
 * names it. Log readers return empty text when there is no file, so a count of tunnels is then
 * zero.
 */
#include "proxies.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <utility>

#include "files.hpp"
#include "harness.hpp"

namespace tovran::real {

namespace {

const std::string kSquid = "/usr/sbin/squid";
const std::string kAuthHelper = "/usr/lib/squid/basic_ncsa_auth";
const std::string kHtpasswd = "/usr/bin/htpasswd";
const std::string kTinyproxy = "/usr/bin/tinyproxy";

// A directory the server may write to whichever user it runs as (squid
// started as root drops to its own user).
bool makeSharedDirectory(const std::string& path) {
  // With an error code the failure comes back as false instead of an exception; a directory that
  // already exists is no failure.
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // The mode is set by chmod because the umask would trim the one given at creation. The leading 1
  // is the sticky bit: everyone may create files, but not delete those of other users.
  return !error && ::chmod(path.c_str(), 01777) == 0;
}

std::string proxyUrl(int port, const std::string& credentials) {
  return "http://" + (credentials.empty() ? "" : credentials + "@") +
         "127.0.0.1:" + std::to_string(port);
}

}  // namespace

Squid::Squid(const std::string& directory, int port) : directory_(directory), port_(port) {
  // The helper and htpasswd are checked along with squid itself, so a missing one is reported with
  // its package before anything is created.
  for (const auto& [program, package] :
       {std::pair{kSquid, "squid"}, {kAuthHelper, "squid"}, {kHtpasswd, "apache2-utils"}}) {
    if (error_ = missingProgram(program, package); !error_.empty()) return;
  }
  if (!makeSharedDirectory(directory)) {
    error_ = "cannot make " + directory;
    return;
  }
  const std::string passwords = directory + "/htpasswd";
  e2e::RunOptions o;
  o.program = kHtpasswd;
  // -b takes the password from the arguments instead of a prompt, and -c starts the file anew. The
  // password goes in unencoded, since a client decodes the URL form before it sends it.
  o.args = {"-bc", passwords, kProxyUser, kProxyPassword};
  const e2e::RunResult made = e2e::run(o);
  // Readable for all, because the helper may run as squid's own user and not as the one that made
  // the file.
  if (made.exitStatus != 0 || ::chmod(passwords.c_str(), 0644) != 0) {
    error_ = "htpasswd failed: " + made.err + made.spawnError;
    return;
  }
  std::ostringstream conf;
  // The first http_access rule that matches decides, so a request without valid credentials is
  // answered with 407 and never forwarded. The auth_param lines stand before the acl because
  // proxy_auth needs a configured scheme. With caching denied each accepted request goes on to the
  // server, and a shutdown lifetime of 0 keeps open connections from delaying the stop.
  conf << "http_port 127.0.0.1:" << port << "\n"
       << "pid_filename " << directory << "/squid.pid\n"
       << "cache_log " << directory << "/cache.log\n"
       << "access_log stdio:" << directory << "/access.log\n"
       << "cache_store_log none\n"
       << "coredump_dir " << directory << "\n"
       << "cache deny all\n"
       << "pinger_enable off\n"
       << "visible_hostname tovran-test-squid\n"
       << "shutdown_lifetime 0 seconds\n"
       << "auth_param basic program " << kAuthHelper << " " << passwords << "\n"
       << "auth_param basic children 1\n"
       << "auth_param basic realm tovran-test\n"
       << "acl signedIn proxy_auth REQUIRED\n"
       << "http_access allow signedIn\n"
       << "http_access deny all\n";
  const std::string confFile = directory + "/squid.conf";
  if (!writeText(confFile, conf.str())) {
    error_ = "cannot write " + confFile;
    return;
  }
  // -N: in the foreground, one process, no workers.
  daemon_.emplace(kSquid, std::vector<std::string>{"-N", "-f", confFile}, directory,
                  directory + "/output.log", port);
  // A mistake in the configuration shows up in cache.log, so its text joins the error.
  if (!daemon_->ok())
    error_ = daemon_->error() + "\ncache.log:\n" +
             support::readFile(directory + "/cache.log").value_or("");
}

std::string Squid::url(const std::string& credentials) const {
  return proxyUrl(port_, credentials);
}

std::string Squid::accessLog() const {
  return support::readFile(directory_ + "/access.log").value_or("");
}

Tinyproxy::Tinyproxy(const std::string& directory, int port) : directory_(directory), port_(port) {
  if (error_ = missingProgram(kTinyproxy, "tinyproxy"); !error_.empty()) return;
  if (!makeSharedDirectory(directory)) {
    error_ = "cannot make " + directory;
    return;
  }
  // LogLevel Connect is needed for the CONNECT lines that connectsTo counts. The name in
  // ViaProxyName goes into the Via header, by which a plain request is recognised as having come
  // this way.
  std::ostringstream conf;
  // No ConnectPort line: CONNECT to any port.
  conf << "Port " << port << "\n"
       << "Listen 127.0.0.1\n"
       << "Timeout 60\n"
       << "MaxClients 64\n"
       << "LogFile \"" << directory << "/tinyproxy.log\"\n"
       << "LogLevel Connect\n"
       << "PidFile \"" << directory << "/tinyproxy.pid\"\n"
       << "Allow 127.0.0.1\n"
       << "ViaProxyName \"tovran-test-tinyproxy\"\n";
  const std::string confFile = directory + "/tinyproxy.conf";
  if (!writeText(confFile, conf.str())) {
    error_ = "cannot write " + confFile;
    return;
  }
  // -d: in the foreground.
  daemon_.emplace(kTinyproxy, std::vector<std::string>{"-d", "-c", confFile}, directory,
                  directory + "/output.log", port);
  if (!daemon_->ok()) error_ = daemon_->error();
}

std::string Tinyproxy::url(const std::string& credentials) const {
  return proxyUrl(port_, credentials);
}

std::string Tinyproxy::log() const {
  return support::readFile(directory_ + "/tinyproxy.log").value_or("");
}

int connectsTo(const std::string& log, const std::string& target) {
  int n = 0;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    // A line counts once, whatever the outcome, so a tunnel squid refused with 407 counts too. The
    // log only grows, so a caller compares with an earlier count: 2 before and 3 after means one
    // new CONNECT.
    if (line.find("CONNECT " + target) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace tovran::real
