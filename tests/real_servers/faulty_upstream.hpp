// The upstream behind nginx's /faulty/ paths: answers that fall short in
// each way a real server's can, and one that arrives whole in small
// pieces. The mode is the path segment after /faulty/; every answer that
// falls short holds (or would hold) kGoodDoc, which every command can
// use, so a program that takes a cut answer for a whole one shows it.
//   length   Content-Length of the whole, half of it sent, then closed
//   chunked  the whole in one chunk, then closed without the last chunk
//   gzip     Content-Encoding gzip, complete framing, but the compressed
//            stream cut in the middle
//   gzip-trailing     Content-Encoding gzip, the whole stream, then
//                     "GARBAGE"
//   gzip-members      Content-Encoding gzip, the document in two members
//   redirect-endless  a 307 to /landed/faulty/... (the demo service),
//                     then a body that never ends
//   silent   nothing for 12 seconds, then the whole answer
//   slow     the head at once, then the body one byte every 250 ms
//   trickle  a long server list, whole and with its length declared, sent
//            in pieces of 97 bytes a millisecond apart (trickledList())
#pragma once

#include <string>

#include "raw_server.hpp"

namespace tovran::real {

// The server list of the trickle mode: hundreds of servers whose texts
// hold escapes, surrogate pairs and multi-byte UTF-8, with numbers of many
// lengths; and the rows of the service table the program shows for it.
const std::string& trickledList();
const std::string& trickledRows();

class FaultyUpstream {
 public:
  FaultyUpstream();
  bool ok() const { return server_.ok(); }
  int port() const { return server_.port(); }

 private:
  static void respond(e2e::RawServer::Connection& c);

  e2e::RawServer server_;
};

}  // namespace tovran::real
